// What a device's answer may make the media library read: only an http(s)
// stream whose every hop the client checked, and only media. The simulated
// device answers the play link with redirects (a local file, another scheme
// on loopback, another web host) and with playlists and manifests under
// media names; the real library plays what the client hands it.
#include "PlayerTestSupport.h"

#include "net/MediaBodySupport.h"
#include "net/MediaRelay.h"
#include "peers/RawListener.h"
#include "quillmerecommon/TextConvert.h"
#include "support/TempDir.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonWaitingUI.h"

#include <atomic>
#include <fstream>
#include <map>

namespace playertest {
namespace {

using shelltest::WaitFor;

class PlayerStreamTest : public PlayerTest {
protected:
    void TearDown() override
    {
        simtest::world().hardware.clearFaults();
        PlayerTest::TearDown();
    }
    // The device answers every play link with `location`.
    static void redirectTo(const std::string& location, int status = 302)
    {
        qmsim::FaultSwitch redirect;
        redirect.kind = qmsim::FaultKind::Redirect;
        redirect.code = status;
        redirect.location = location;
        simtest::world().hardware.setFault("downloadFile", redirect);
    }
    bool waitFailure(const wchar_t* text = VideoPlayer::failedText())
    {
        return WaitFor([this, text] { return std::wstring(player()->waitingPanel->label->GetText()) == text; }, 60000);
    }
};

TEST_F(PlayerStreamTest, ARedirectThatLeavesTheWebIsRefusedAndNothingElseIsRead)
{
    // A sound of the user's own, which the device names.
    TempDir dir;
    const std::string secret = (dir.path() / "secret.wav").string();
    std::ofstream(secret, std::ios::binary) << wavTone(4000, 880);
    // Another scheme, pointed at a listener of the test's own.
    std::atomic<int> reached{0};
    qmsim::RawListener other([&](int) { ++reached; });
    ASSERT_NE(other.port(), 0);
    struct Case {
        const char* what;
        std::string location;
        int status;
    };
    const Case cases[] = {
        {"a local file", "file://" + secret, 302},
        {"a local file, moved for good", "file://" + secret, 301},
        {"another scheme", "ftp://127.0.0.1:" + std::to_string(other.port()) + "/a.wav", 302},
        {"another scheme, kept method", "rtsp://127.0.0.1:" + std::to_string(other.port()) + "/a.wav", 307},
    };
    VideoPlayer* p = player();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        redirectTo(c.location, c.status);
        open(media().toneA, "a.wav");
        ASSERT_TRUE(waitFailure()) << WideToUtf8(p->waitingPanel->label->GetText());
        EXPECT_FALSE(p->playPauseBox->checked);
        EXPECT_LE(p->playerTimeMs(), 0);
        EXPECT_EQ(std::wstring(p->titleLabel->GetText()), L"a.wav");
        EXPECT_EQ(reached.load(), 0);
        p->releasePlayer();
        ASSERT_TRUE(p->waitPlayersReleased(60000));
    }
    // A location that is no web address is refused the same way (a cloud
    // drive's link, say).
    p->preparePlayer(L"drive.wav", true);
    ASSERT_TRUE(p->initNetMedia("file://" + secret));
    p->playLoaded(MEDIA_TYPE_MUSIC);
    ASSERT_TRUE(waitFailure());
    EXPECT_FALSE(p->playPauseBox->checked);
}

// A device that answers a music or video file with a playlist or a manifest
// (HLS, DASH, M3U, PLS, XSPF) naming another host: the file cannot be
// played, and nothing is fetched from that host, by the client or by the
// media library.
TEST_F(PlayerStreamTest, APlaylistUnderAMediaNameIsRefusedAndNothingElseIsFetched)
{
    std::atomic<int> reached{0};
    qmsim::RawListener other([&](int) { ++reached; });
    ASSERT_NE(other.port(), 0);
    const std::map<std::string, std::string> names = {
        {"hls", "song.mp3"}, {"dash", "movie.mp4"}, {"m3u", "list.mp3"}, {"pls", "radio.wav"}, {"xspf", "mix.mp3"}};
    static const long long label = browsetest::files().hw->addLabel(2, "lists");
    VideoPlayer* p = player();
    for (const auto& [kind, body] : mediabody::playlists(other.address())) {
        SCOPED_TRACE(kind);
        const std::string name = names.at(kind);
        const long long id = browsetest::files().hw->addFile(label, kind + "-" + name, qmsim::SimBytes(body));
        open(id, kind + "-" + name);
        EXPECT_TRUE(waitFailure()) << WideToUtf8(p->waitingPanel->label->GetText());
        EXPECT_FALSE(p->playPauseBox->checked);
        EXPECT_LE(p->playerTimeMs(), 0);
        EXPECT_EQ(std::wstring(p->titleLabel->GetText()), Utf8ToWide(kind + "-" + name));
        p->releasePlayer();
        ASSERT_TRUE(p->waitPlayersReleased(60000));
        EXPECT_EQ(reached.load(), 0);
    }
}

// The device goes away in the middle of an item: its answer breaks off and
// it answers nothing more. The player says the device cannot be reached,
// and says it again when play is pressed (the file is not to blame).
TEST_F(PlayerStreamTest, ADeviceThatGoesAwayIsNamedAsUnreachable)
{
    qmsim::SimDevice& hw = simtest::world().hardware;
    hw.setFault("downloadFile", {qmsim::FaultKind::Truncate, 0, 0, 1});
    hw.setFault("*", {qmsim::FaultKind::Drop});
    open(media().toneA, "a.wav");
    VideoPlayer* p = player();
    ASSERT_TRUE(waitFailure(VideoPlayer::unreachableText())) << WideToUtf8(p->waitingPanel->label->GetText());
    EXPECT_FALSE(p->playPauseBox->checked);
    EXPECT_FALSE(p->waitingPanel->spinner->IsVisible());
    EXPECT_FALSE(p->audioPanel->IsVisible());
    EXPECT_EQ(std::wstring(p->titleLabel->GetText()), L"a.wav");

    VideoPlayer::onPlayPauseToggled(p, true);
    EXPECT_EQ(std::wstring(p->waitingPanel->label->GetText()), VideoPlayer::loadingText());
    ASSERT_TRUE(waitFailure(VideoPlayer::unreachableText())) << WideToUtf8(p->waitingPanel->label->GetText());
    EXPECT_FALSE(p->playPauseBox->checked);

    // A device the client holds no address for gives no location at all.
    p->preparePlayer(L"b.wav", true);
    ASSERT_TRUE(p->initNetMedia(""));
    p->playLoaded(MEDIA_TYPE_MUSIC);
    ASSERT_TRUE(waitFailure(VideoPlayer::unreachableText())) << WideToUtf8(p->waitingPanel->label->GetText());
}

// A device whose answer breaks off after a byte every time: the client asks
// again a few times, ever more slowly, then names the device as
// unreachable (before, it asked hundreds of times a second for ever).
TEST_F(PlayerStreamTest, ADeviceWhoseAnswerKeepsBreakingIsGivenUp)
{
    qmsim::SimDevice& hw = simtest::world().hardware;
    hw.clearRecords();
    hw.setFault("downloadFile", {qmsim::FaultKind::FirstByteOnly});
    open(media().toneA, "a.wav");
    VideoPlayer* p = player();
    ASSERT_TRUE(waitFailure(VideoPlayer::unreachableText())) << WideToUtf8(p->waitingPanel->label->GetText());
    EXPECT_FALSE(p->playPauseBox->checked);
    const MediaRelay::Timing timing;
    EXPECT_EQ(hw.requestCount("downloadFile"), 1 + timing.maxResumes);
}

TEST_F(PlayerStreamTest, ARedirectToAnotherWebHostPlaysThroughTheClient)
{
    qmsim::SimCloud& cloud = simtest::world().cloud;
    cloud.addFile("files/elsewhere.wav", wavTone(3000, 500));
    cloud.clearRecords();
    redirectTo("http://localhost:" + std::to_string(cloud.port()) + "/files/elsewhere.wav");
    open(media().toneA, "a.wav");
    VideoPlayer* p = player();
    ASSERT_TRUE(waitPlaying());
    EXPECT_TRUE(waitTimePast(200));
    EXPECT_FALSE(cloud.records("files/elsewhere.wav").empty());
    // The library reads from the client alone: the device's address and
    // token never reach it.
    const std::string location = p->playerLocation();
    EXPECT_EQ(location.rfind("http://127.0.0.1:", 0), 0u) << location;
    const std::string token = simtest::world().hardware.accessToken();
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(location.find(token), std::string::npos);
    EXPECT_EQ(location.find(std::to_string(simtest::world().hardware.port())), std::string::npos);
}

}  // namespace
}  // namespace playertest
