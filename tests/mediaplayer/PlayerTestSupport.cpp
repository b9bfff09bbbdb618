#include "PlayerTestSupport.h"

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/tasks/TaskIds.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/TextConvert.h"
#include "support/Slurp.h"
#include "ui/common/CommonWindowButtons.h"

#include <vlc/vlc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace playertest {

namespace {

void put16(std::string& s, unsigned v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& s, unsigned v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

std::atomic<int> g_transcodeEnd{0};

void onTranscodeEvent(const libvlc_event_t* e, void*)
{
    g_transcodeEnd = e->type == libvlc_MediaPlayerEndReached ? 1 : 2;
}

std::string makeClip()
{
    const std::string dir = std::filesystem::temp_directory_path().string() + "/qm-player-clip-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string raw = dir + "/clip.y4m";
    const std::string out = dir + "/clip.mp4";
    // 5 s of 160x120 frames at 25 per second: a moving ramp.
    const int w = 160, h = 120;
    if (FILE* f = std::fopen(raw.c_str(), "wb")) {
        std::fprintf(f, "YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n", w, h);
        for (int i = 0; i < 125; ++i) {
            std::fputs("FRAME\n", f);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) std::fputc((x + y + i * 4) & 0xFF, f);
            for (int k = 0; k < w * h / 2; ++k) std::fputc(k < w * h / 4 ? 90 : 200, f);
        }
        std::fclose(f);
    }
    const char* args[] = {"--vout=vdummy", "--aout=adummy", "--no-video-title-show"};
    static libvlc_instance_t* vlc = libvlc_new(3, args);
    std::string bytes;
    if (vlc) {
        libvlc_media_t* m = libvlc_media_new_path(vlc, raw.c_str());
        const std::string sout = ":sout=#transcode{vcodec=h264,vb=200,acodec=none}:std{access=file,mux=mp4,dst=" + out + "}";
        libvlc_media_add_option(m, sout.c_str());
        libvlc_media_player_t* mp = libvlc_media_player_new_from_media(m);
        libvlc_media_release(m);
        libvlc_event_manager_t* em = libvlc_media_player_event_manager(mp);
        libvlc_event_attach(em, libvlc_MediaPlayerEndReached, &onTranscodeEvent, nullptr);
        libvlc_event_attach(em, libvlc_MediaPlayerEncounteredError, &onTranscodeEvent, nullptr);
        libvlc_media_player_play(mp);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!g_transcodeEnd.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        libvlc_media_player_stop(mp);
        libvlc_media_player_release(mp);
        // The instance is kept: releasing it unloads its plugins, and the
        // few blocks they keep to the end could not be named any more.
        if (g_transcodeEnd.load() == 1) bytes = slurp(out);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return bytes;
}

}  // namespace

std::string wavTone(int ms, int hz)
{
    const unsigned rate = 8000;
    const unsigned samples = rate * static_cast<unsigned>(ms) / 1000;
    std::string s = "RIFF";
    put32(s, 36 + samples * 2);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);  // PCM
    put16(s, 1);  // mono
    put32(s, rate);
    put32(s, rate * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, samples * 2);
    for (unsigned i = 0; i < samples; ++i)
        put16(s, static_cast<unsigned>(static_cast<int>(8000 * std::sin(2 * M_PI * hz * i / rate))) & 0xFFFF);
    return s;
}

const std::string& mp4Clip()
{
    static const std::string clip = makeClip();
    return clip;
}

MediaFiles& media()
{
    static MediaFiles* made = [] {
        auto* m = new MediaFiles;
        browsetest::Files& f = browsetest::files();
        m->label = f.hw->addLabel(2, "media");
        m->toneLong = f.hw->addFile(m->label, "long.wav", qmsim::SimBytes(wavTone(6000, 330)));
        m->toneA = f.hw->addFile(m->label, "a.wav", qmsim::SimBytes(wavTone(3000, 440)));
        m->toneB = f.hw->addFile(m->label, "b.wav", qmsim::SimBytes(wavTone(2000, 550)));
        m->toneC = f.hw->addFile(m->label, "c.wav", qmsim::SimBytes(wavTone(3000, 660)));
        m->toneShort = f.hw->addFile(m->label, "short.wav", qmsim::SimBytes(wavTone(1000, 770)));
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
    if (taskId == TASK_PREPARE_MEDIA || taskId == TASK_PLAYER_IDLE_TIMER) return DeliverResultToUi(taskId, payload);
    simtest::Delivery d;
    d.taskId = taskId;
    d.hadPayload = !payload.empty();
    if (auto* t = payload.as<DeviceText>()) {
        d.deviceId = t->deviceId;
        d.text = t->text;
    }
    simtest::recorder().add(d);
}

}  // namespace

void PlayerTest::SetUp()
{
    BrowseDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(mp4Clip().empty()) << "the media library could not make the test video";
    media();
    UiHooks hooks = GetUiHooks();
    hooks.deliverResult = &route;
    SetUiHooks(hooks);
}

void PlayerTest::TearDown()
{
    VideoPlayer* p = player();
    p->releasePlayer();
    ::ShowWindow(p->GetHWND(), SW_HIDE);
    EXPECT_TRUE(p->waitPlayersReleased(60000));
    // The retired surfaces are deleted by the UI thread.
    qmtest::waitFor([] { return false; }, 50);
    ProcessPlaylist().clear();
    BrowseDeviceTest::TearDown();
}

void PlayerTest::open(long long fileId, const std::string& name)
{
    ProcessUIHelper::openNasFile(qmsim::kHardwareDeviceId, hwItem(fileId, name));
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

std::wstring PlayerTest::currentText() { return VideoPlayer::getInstance()->currentTimeLabel->GetText().c_str(); }

std::wstring PlayerTest::totalText() { return VideoPlayer::getInstance()->totalTimeLabel->GetText().c_str(); }

}  // namespace playertest
