#include "PlayerTestSupport.h"
#include "support/ResultSinks.h"

#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "dispatch/ProcessUIHelper.h"
#include "ui_routines/OpenNasFile.h"
#include "net/MediaRelay.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"
#include "support/EngineIdle.h"
#include "support/MediaFiles.h"
#include "support/Slurp.h"
#include "ui/common/CommonWindowButtons.h"

#include <cstdio>
#include <sstream>



namespace playertest {

std::string wavTone(int ms, int hz) { return qmtest::WavTone(ms, hz); }

const std::string& mp4Clip()
{
    static const std::string clip = qmtest::Mp4Clip(5);
    return clip;
}

namespace {

// The test video is made, and with it the media library's plugins loaded
// (its instance is kept), before the first test: made in whichever test
// came first, they added seconds to that test's time alone.
class MediaLibraryFirst : public ::testing::Environment {
public:
    void SetUp() override { mp4Clip(); }
};

::testing::Environment* const kMediaLibraryFirst = ::testing::AddGlobalTestEnvironment(new MediaLibraryFirst);

}  // namespace

MediaFiles& media()
{
    static MediaFiles* made = [] {
        auto* m = new MediaFiles;
        browsetest::Files& f = browsetest::files();
        m->label = f.hw->addLabel(2, "media");
        m->toneLong = f.hw->addFile(m->label, "long.wav", qmsim::SimBytes(wavTone(20000, 330)));
        m->toneA = f.hw->addFile(m->label, "a.wav", qmsim::SimBytes(wavTone(3000, 440)));
        m->toneB = f.hw->addFile(m->label, "b.wav", qmsim::SimBytes(wavTone(2000, 550)));
        m->toneC = f.hw->addFile(m->label, "c.wav", qmsim::SimBytes(wavTone(3000, 660)));
        m->clip = f.hw->addFile(m->label, "clip.mp4", qmsim::SimBytes(mp4Clip()));
        std::string junk;
        for (int i = 0; i < 2000; ++i) junk += "this is not a sound file " + std::to_string(i) + "\n";
        m->broken = f.hw->addFile(m->label, "broken.mp3", qmsim::SimBytes(junk));
        return m;
    }();
    return *made;
}

Json::Value hwItem(long long fileId, const std::string& name)
{
    Json::Value item(Json::objectValue);
    item["file_id"] = Json::Int64(fileId);
    item["file_name"] = name;
    item["is_exists_in_nas"] = true;
    item["is_exists_in_thirty"] = false;
    return item;
}

namespace {

void route(int taskId, TaskPayload& payload)
{
    if (taskId == TASK_PREPARE_MEDIA || taskId == TASK_PLAYER_IDLE_TIMER) return ProcessUIHelper::getInstance().deliver(taskId, payload);
    browsetest::recordResult(taskId, payload);
}

}  // namespace

void PlayerTest::SetUp()
{
    BrowseDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(mp4Clip().empty()) << "the media library could not make the test video";
    media();
    // A play link carries the device's token, and the library cannot renew
    // it: the link is made once the connection's last token request has
    // ended (a channel whose hello answers late asks for a new token, and the
    // device refuses the one it replaced).
    ASSERT_TRUE(qmtest::waitEngineIdle());
    std::string token, key;
    ASSERT_TRUE(ProcessHelper::getInstance().getDeviceToken(qmsim::kHardwareDeviceId, token, key));
    ASSERT_EQ(token, simtest::world().hardware.accessToken());
    qmtest::AttachResultsForProcess(&route);
    // The device's answers to the library, for a failure's report.
    simtest::world().hardware.logRequestsTo(stderr, "hardware");
}

void PlayerTest::TearDown()
{
    simtest::world().hardware.logRequestsTo(nullptr, "");
    if (HasFailure()) {
        // The player's and the library's lines of the client's log.
        std::istringstream log(slurp(WideToUtf8(GetLogFilePath())));
        for (std::string line; std::getline(log, line);)
            if (line.find("VIDEO PLAYER") != std::string::npos || line.find("VLC:") != std::string::npos)
                std::fprintf(stderr, "%s\n", line.c_str());
    }
    VideoPlayer* p = player();
    p->releasePlayer();
    ::ShowWindow(p->GetHWND(), SW_HIDE);
    EXPECT_TRUE(p->waitPlayersReleased(60000));
    // The relay's threads end with the test (the next item starts it anew).
    MediaRelay::instance().stop();
    // The retired surfaces are deleted by the UI thread.
    EXPECT_TRUE(qmtest::drainEvents());
    ProcessPlaylist().clear();
    BrowseDeviceTest::TearDown();
}

void PlayerTest::open(long long fileId, const std::string& name)
{
    OpenNasFile(ProcessHelper::getInstance(), qmsim::kHardwareDeviceId, hwItem(fileId, name));
}

std::string PlayerTest::urlOf(long long fileId)
{
    return ProcessHelper::getInstance().getNasFileDownloadUrl(qmsim::kHardwareDeviceId, std::to_wstring(fileId));
}

bool PlayerTest::waitPlaying(int limitMs)
{
    return shelltest::WaitFor([this] { return player()->playPauseBox->checked; }, limitMs);
}

bool PlayerTest::waitTimePast(long long ms, int limitMs)
{
    return shelltest::WaitFor([this, ms] { return player()->playerTimeMs() > ms; }, limitMs);
}

bool PlayerTest::waitShownTime(int from, int below, int limitMs)
{
    return shelltest::WaitFor(
        [from, below] {
            const std::wstring text = currentText();
            if (text.size() != 8 || text.compare(0, 6, L"00:00:") != 0) return false;
            const int seconds = std::stoi(text.substr(6));
            return seconds >= from && seconds < below;
        },
        limitMs);
}

std::wstring PlayerTest::currentText() { return VideoPlayer::getInstance()->currentTimeLabel->GetText().c_str(); }

std::wstring PlayerTest::totalText() { return VideoPlayer::getInstance()->totalTimeLabel->GetText().c_str(); }

}  // namespace playertest
