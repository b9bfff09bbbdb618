// The player against the simulated hardware device serving real media:
// opening music and video, the controls, the end of an item, closing,
// opening another while one plays, previous and next, a file that is no
// media, and the play link's token kept out of the log.
#include "PlayerTestSupport.h"

#include "engine/FileServiceUi.h"
#include "engine/ProcessHelper.h"
#include "mediaplayer/videoplayer/MediaPlayerWindow.h"
#include "mediaplayer/videoplayer/PlayerProgress.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/WinThread.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"
#include "support/PollUntil.h"
#include "support/QtTestApp.h"
#include "support/Slurp.h"
#include "support/TempDir.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"

#include <QImage>

#include <fcntl.h>
#include <unistd.h>

#include <vlc/vlc.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace playertest {
namespace {

using shelltest::WaitFor;

TEST_F(PlayerTest, MusicPlaysPausesSeeksAndSetsTheVolume)
{
    open(media().toneLong, "long.wav");
    VideoPlayer* p = player();
    EXPECT_TRUE(IsWindowVisible(p->GetHWND()));
    EXPECT_EQ(p->titleLabel->GetText(), L"long.wav");
    EXPECT_EQ(currentText(), L"00:00:00");
    EXPECT_FALSE(p->audioPanel->IsVisible());
    ASSERT_TRUE(waitPlaying());
    EXPECT_TRUE(p->audioPanel->IsVisible());
    EXPECT_EQ(p->surface, nullptr);
    EXPECT_TRUE(WaitFor([] { return totalText() == L"00:00:20"; }));
    ASSERT_TRUE(waitShownTime(1, 20)) << WideToUtf8(currentText());
    EXPECT_GT(p->seekSlider->value, 0);

    // Pause: the box follows the library's event; the time stands still.
    VideoPlayer::onPlayPauseToggled(p, false);
    ASSERT_TRUE(WaitFor([p] { return !p->playPauseBox->checked; }));
    EXPECT_TRUE(WaitFor([p] { return p->playerState() == libvlc_Paused; }));
    EXPECT_FALSE(p->stopped);
    const long long pausedAt = p->playerTimeMs();
    EXPECT_FALSE(WaitFor([p, pausedAt] { return p->playerTimeMs() > pausedAt + 300; }, 1500));

    // Seek to the middle, then play on from there.
    VideoPlayer::onSeekReleased(5000);
    VideoPlayer::onPlayPauseToggled(p, true);
    ASSERT_TRUE(waitPlaying());
    EXPECT_TRUE(waitTimePast(10000)) << p->playerTimeMs();
    EXPECT_TRUE(WaitFor([p] { return p->seekSlider->value >= 5000; }));

    // Volume (the dummy audio output keeps no level of its own) and mute.
    VideoPlayer::onVolumeReleased(4099);
    VideoPlayer::onMuteToggled(p, true);
    EXPECT_TRUE(p->muteBox->checked);
    VideoPlayer::onMuteToggled(p, false);
    EXPECT_FALSE(p->muteBox->checked);
}

// A sound output that knows its level only once the sound plays (as a sound
// server does; here the sound library's null device): the volume slider and
// the mute box follow the library's level, also when it changes outside the
// window.
TEST_F(PlayerTest, TheVolumeControlsFollowTheLibrarysLevel)
{
    TempDir dir;
    const std::string conf = (dir.path() / "asound.conf").string();
    std::ofstream(conf) << "pcm.!default { type null }\nctl.!default { type null }\n";
    ScopedEnv alsa("ALSA_CONFIG_PATH", conf);
    VideoPlayer::audioOutputForTesting = "alsa";
    // A user who left the volume where it starts (an earlier test may have
    // set another).
    VideoPlayer::onVolumeReleased(10000);
    open(media().toneLong, "long.wav");
    VideoPlayer* p = player();
    const bool playing = waitPlaying();  // loaded meanwhile, on the media worker
    VideoPlayer::audioOutputForTesting = nullptr;
    ASSERT_TRUE(playing);
    ASSERT_TRUE(waitTimePast(300));
    EXPECT_TRUE(WaitFor([p] { return p->volumeSlider->value == 10000; })) << p->volumeSlider->value;
    EXPECT_FALSE(p->muteBox->checked);
    p->setLibraryLevel(40, -1);
    EXPECT_TRUE(WaitFor([p] { return p->volumeSlider->value == 4000; })) << p->volumeSlider->value;
    p->setLibraryLevel(-1, 1);
    EXPECT_TRUE(WaitFor([p] { return p->muteBox->checked; }));
    p->setLibraryLevel(-1, 0);
    EXPECT_TRUE(WaitFor([p] { return !p->muteBox->checked; }));
    // The user's own change stays where it was put.
    VideoPlayer::onVolumeReleased(7500);
    EXPECT_TRUE(WaitFor([p] { return p->volumeSlider->value == 7500; })) << p->volumeSlider->value;
}

// The volume the user chose holds for whatever plays after it: a replay
// after the end starts at it, not at the library's own 100 %, and a video
// without sound or a file that failed shows it beside the speaker, never 0.
TEST_F(PlayerTest, TheChosenVolumeHoldsForEveryItemPlayedAfterIt)
{
    struct Restore {
        ~Restore() { VideoPlayer::onVolumeReleased(10000); }  // as the next test expects it
    } restore;
    open(media().toneB, "b.wav");
    VideoPlayer* p = player();
    ASSERT_TRUE(waitPlaying());
    VideoPlayer::onVolumeReleased(2000);
    ASSERT_TRUE(WaitFor([p] { return p->stopped && !p->playPauseBox->checked; }, 60000));

    // Played again after its end: a new player, at 20 %.
    VideoPlayer::onPlayPauseToggled(p, true);
    EXPECT_EQ(p->volumeSlider->value, 2000);
    ASSERT_TRUE(WaitFor([p] { return p->playerState() == libvlc_Playing; }, 60000));
    EXPECT_TRUE(WaitFor([p] { return p->stopped; }, 60000));
    EXPECT_EQ(p->volumeSlider->value, 2000);
    EXPECT_FALSE(p->muteBox->checked);

    // A video without sound plays with the speaker on at 20 %.
    open(media().clip, "clip.mp4");
    ASSERT_TRUE(waitPlaying());
    EXPECT_EQ(p->volumeSlider->value, 2000);
    EXPECT_FALSE(p->muteBox->checked);
    // A file that is no media: the same.
    open(media().broken, "broken.mp3");
    ASSERT_TRUE(WaitFor([p] { return p->waitingPanel->label->GetText() == VideoPlayer::failedText(); }, 60000));
    EXPECT_EQ(p->volumeSlider->value, 2000);
}

// The media library's messages, and those of the sound library under it,
// go to the client's day log (warnings and errors, the same text at most
// once a minute), never to the terminal: here a sound output that fails on
// every attempt, as on a machine without a sound device.
TEST_F(PlayerTest, TheLibrarysMessagesGoToTheDayLogNotTheTerminal)
{
    TempDir dir;
    const std::string conf = (dir.path() / "asound.conf").string();
    std::ofstream(conf) << "pcm.!default { type plug slave.pcm \"nowhere\" }\n";
    ScopedEnv alsa("ALSA_CONFIG_PATH", conf);
    const std::string logPath = WideToUtf8(GetLogFilePath());
    const std::size_t logBefore = slurp(logPath).size();
    const std::string captured = (dir.path() / "stderr.txt").string();
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    VideoPlayer::audioOutputForTesting = "alsa";
    open(media().toneLong, "long.wav");
    VideoPlayer* p = player();
    const bool played = waitPlaying() && waitTimePast(1500);
    VideoPlayer::audioOutputForTesting = nullptr;
    p->releasePlayer();
    EXPECT_TRUE(p->waitPlayersReleased(60000));
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ASSERT_TRUE(played);

    const std::string terminal = slurp(captured);
    EXPECT_EQ(terminal.find("ALSA lib"), std::string::npos) << terminal.substr(0, 2000);
    EXPECT_EQ(terminal.find("audio output"), std::string::npos) << terminal.substr(0, 2000);
    const std::string log = slurp(logPath).substr(logBefore);
    auto count = [&](const std::string& text) {
        int n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Unknown PCM nowhere"), 1) << log.substr(0, 3000);
    EXPECT_EQ(count("cannot open ALSA device"), 1) << log.substr(0, 3000);
}

TEST_F(PlayerTest, VideoPlaysOnItsSurface)
{
    open(media().clip, "clip.mp4");
    VideoPlayer* p = player();
    ASSERT_NE(p->surface, nullptr);
    EXPECT_FALSE(p->surface->IsVisible());  // the waiting panel shows until it plays
    ASSERT_TRUE(waitPlaying());
    EXPECT_TRUE(p->surface->IsVisible());
    EXPECT_FALSE(p->audioPanel->IsVisible());
    EXPECT_TRUE(WaitFor([] { return totalText() == L"00:00:04" || totalText() == L"00:00:05"; })) << WideToUtf8(totalText());
    EXPECT_TRUE(WaitFor([p] { return p->progressSeen && p->seekSlider->value > 0; }));

    // Idle over a video, the bars go; a movement brings them back.
    p->hideBars();
    EXPECT_FALSE(p->topBar->IsVisible());
    EXPECT_FALSE(p->controlPanel->IsVisible());
    p->surface->HandleMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 12));
    EXPECT_TRUE(p->topBar->IsVisible());
    EXPECT_TRUE(p->controlPanel->IsVisible());
}

// At the end of a video the clock shows the whole length and the seek bar
// its end; the bars stay (the last picture is not redrawn at another size);
// the picture fills the video area exactly, with nothing green over it.
TEST_F(PlayerTest, AVideoEndsShowingItsWholeTimeAndKeepsItsBars)
{
    open(media().clip, "clip.mp4");
    VideoPlayer* p = player();
    ASSERT_TRUE(waitPlaying());
    ASSERT_TRUE(qmtest::drainEvents());
    ASSERT_NE(p->surface, nullptr);
    const RECT area = p->videoArea->GetPos();
    const RECT pic = p->surface->GetPos();
    EXPECT_EQ(pic.left, area.left);
    EXPECT_EQ(pic.top, area.top);
    EXPECT_EQ(pic.right, area.right);
    EXPECT_EQ(pic.bottom, area.bottom);
    EXPECT_LE(area.bottom, p->controlPanel->GetPos().top);
    TempDir dir;
    const std::string png = (dir.path() / "playing.png").string();
    ASSERT_TRUE(SaveWindowImage(p->GetHWND(), png));
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0x00FF00) ++green;
    EXPECT_EQ(green, 0);

    ASSERT_TRUE(WaitFor([p] { return p->stopped && !p->playPauseBox->checked; }, 60000));
    ASSERT_TRUE(qmtest::drainEvents());
    EXPECT_EQ(currentText(), totalText());
    EXPECT_NE(totalText(), L"00:00:00");
    EXPECT_EQ(p->seekSlider->value, 10000);
    EXPECT_EQ(p->waitingPanel->label->GetText(), VideoPlayer::loadingText());  // an end, no failure
    p->hideBars();
    EXPECT_TRUE(p->topBar->IsVisible());
    EXPECT_TRUE(p->controlPanel->IsVisible());
}

TEST_F(PlayerTest, MusicNeverHidesItsBars)
{
    open(media().toneA, "a.wav");
    ASSERT_TRUE(waitPlaying());
    player()->hideBars();
    EXPECT_TRUE(player()->topBar->IsVisible());
    EXPECT_TRUE(player()->controlPanel->IsVisible());
}

TEST_F(PlayerTest, PlayAfterTheEndStartsAgainFromTheBeginning)
{
    open(media().toneB, "b.wav");
    VideoPlayer* p = player();
    ASSERT_TRUE(WaitFor([p] { return p->playerState() == libvlc_Playing; }, 60000));
    ASSERT_TRUE(WaitFor([p] { return !p->playPauseBox->checked && p->stopped; }, 60000));
    EXPECT_EQ(p->waitingPanel->label->GetText(), VideoPlayer::loadingText());  // an end, no failure
    // Play loads the item again: a fresh start from 00:00:00 that plays on
    // and ends once more.
    VideoPlayer::onPlayPauseToggled(p, true);
    EXPECT_EQ(p->titleLabel->GetText(), L"b.wav");
    EXPECT_EQ(currentText(), L"00:00:00");
    EXPECT_FALSE(p->stopped);
    EXPECT_TRUE(WaitFor([p] { return p->playerState() == libvlc_Playing; }, 60000));
    EXPECT_TRUE(WaitFor([p] { return p->stopped && !p->playPauseBox->checked; }, 60000));
}

TEST_F(PlayerTest, ClosingPausesAndAPausedPlayerStaysPaused)
{
    for (const bool pauseFirst : {false, true}) {
        SCOPED_TRACE(pauseFirst ? "paused, then closed" : "closed while playing");
        open(media().toneLong, "long.wav");
        VideoPlayer* p = player();
        ASSERT_TRUE(waitPlaying());
        ASSERT_TRUE(waitTimePast(200));
        if (pauseFirst) {
            VideoPlayer::onPlayPauseToggled(p, false);
            ASSERT_TRUE(WaitFor([p] { return p->playerState() == libvlc_Paused; }));
        }
        VideoPlayer::onCloseClicked(p);
        EXPECT_FALSE(IsWindowVisible(p->GetHWND()));
        EXPECT_TRUE(p->closed);
        ASSERT_TRUE(WaitFor([p] { return p->playerState() == libvlc_Paused; }));
        // No sound while hidden: it never plays again by itself.
        const long long at = p->playerTimeMs();
        EXPECT_FALSE(WaitFor([p, at] { return p->playerState() == libvlc_Playing || p->playerTimeMs() > at + 300; }, 2000));
        EXPECT_FALSE(p->playPauseBox->checked);
    }
}

TEST_F(PlayerTest, AnItemOpenedWhileAnotherPlaysKeepsItsOwnTimes)
{
    open(media().toneLong, "long.wav");
    VideoPlayer* p = player();
    ASSERT_TRUE(waitPlaying());
    ASSERT_TRUE(waitShownTime(1, 20)) << WideToUtf8(currentText());
    open(media().toneB, "b.wav");
    EXPECT_EQ(p->titleLabel->GetText(), L"b.wav");
    EXPECT_EQ(currentText(), L"00:00:00");
    EXPECT_EQ(totalText(), L"00:00:00");
    EXPECT_FALSE(p->playPauseBox->checked);
    // Until the new item plays, nothing of the old one shows.
    std::vector<std::wstring> seen;
    ASSERT_TRUE(WaitFor([&] {
        seen.push_back(totalText());
        seen.push_back(currentText());
        return p->playPauseBox->checked && totalText() == L"00:00:02";
    }));
    for (const std::wstring& t : seen) EXPECT_NE(t, L"00:00:20");
    EXPECT_EQ(GetPlayerCurrentItem().key, std::to_wstring(media().toneB));
    EXPECT_EQ(p->titleLabel->GetText(), L"b.wav");
}

TEST_F(PlayerTest, PreviousAndNextStepThroughThePagesPlaylist)
{
    std::list<PlaylistEntry>& list = ProcessPlaylist();
    list.clear();
    for (auto [id, name] : {std::pair{media().toneA, "a.wav"}, std::pair{media().toneB, "b.wav"}, std::pair{media().toneC, "c.wav"}})
        list.push_back(PlaylistEntry{std::to_wstring(id), Utf8ToWide(name), qmsim::kHardwareDeviceId, urlOf(id), MEDIA_TYPE_MUSIC});
    open(media().toneB, "b.wav");
    VideoPlayer* p = player();
    ASSERT_TRUE(waitPlaying());

    struct Step {
        bool forward;
        const wchar_t* title;
        long long key;
    };
    const Step steps[] = {
        {true, L"c.wav", media().toneC},  {true, L"c.wav", media().toneC},  // the last replays
        {false, L"b.wav", media().toneB}, {false, L"a.wav", media().toneA},
        {false, L"a.wav", media().toneA},  // the first replays
    };
    for (const Step& s : steps) {
        (s.forward ? VideoPlayer::playNext : VideoPlayer::playPrevious)(p);
        EXPECT_EQ(p->titleLabel->GetText(), s.title);
        EXPECT_EQ(GetPlayerCurrentItem().key, std::to_wstring(s.key));
        ASSERT_TRUE(waitPlaying()) << WideToUtf8(s.title);
        EXPECT_TRUE(WaitFor([p] { return p->playerTimeMs() > 0; }));
    }
}

// The user browsed on while an item plays: the page listed last does not
// hold it. Next plays the page's last item, previous its first, each with
// the item's own link (the player keeps no key of its own for it, so the
// next step again starts from the end); play after its end plays it again.
TEST_F(PlayerTest, StepsFromAnItemNotOnThePagePlayThePagesItems)
{
    open(media().toneLong, "long.wav");
    VideoPlayer* p = player();
    ASSERT_TRUE(waitPlaying());
    std::list<PlaylistEntry>& list = ProcessPlaylist();
    list.clear();
    for (auto [id, name] : {std::pair{media().toneB, "b.wav"}, std::pair{media().toneA, "a.wav"}})
        list.push_back(PlaylistEntry{std::to_wstring(id), Utf8ToWide(name), qmsim::kHardwareDeviceId, urlOf(id), MEDIA_TYPE_MUSIC});
    struct Step {
        bool forward;
        const wchar_t* title;
    };
    for (const Step& s : {Step{true, L"a.wav"}, Step{true, L"a.wav"}, Step{false, L"b.wav"}}) {
        SCOPED_TRACE(WideToUtf8(s.title));
        (s.forward ? VideoPlayer::playNext : VideoPlayer::playPrevious)(p);
        EXPECT_EQ(p->titleLabel->GetText(), s.title);
        EXPECT_EQ(GetPlayerCurrentItem().key, L"");
        ASSERT_TRUE(waitPlaying()) << WideToUtf8(p->waitingPanel->label->GetText());
        EXPECT_TRUE(waitTimePast(200));
    }
    // b.wav ends; play loads it again, with its own link.
    ASSERT_TRUE(WaitFor([p] { return p->stopped && !p->playPauseBox->checked; }, 60000));
    VideoPlayer::onPlayPauseToggled(p, true);
    EXPECT_EQ(p->titleLabel->GetText(), L"b.wav");
    ASSERT_TRUE(waitPlaying()) << WideToUtf8(p->waitingPanel->label->GetText());
    EXPECT_TRUE(waitTimePast(200));
    // The device never saw a request for an item of no id.
    for (const qmsim::SimRecord& r : simtest::world().hardware.records("downloadFile"))
        EXPECT_EQ(r.rawQuery.find("file_id=&"), std::string::npos) << r.rawQuery;
    for (const qmsim::SimRecord& r : simtest::world().hardware.records("downloadFile"))
        EXPECT_FALSE(r.rawQuery.size() >= 8 && r.rawQuery.compare(r.rawQuery.size() - 8, 8, "file_id=") == 0)
            << r.rawQuery;
}

TEST_F(PlayerTest, ItemsPlayWithTheTokenTheClientHoldsWhenTheyPlay)
{
    const std::string hw = qmsim::kHardwareDeviceId;
    std::list<PlaylistEntry>& list = ProcessPlaylist();
    list.clear();
    for (auto [id, name] : {std::pair{media().toneA, "a.wav"}, std::pair{media().toneB, "b.wav"}})
        list.push_back(PlaylistEntry{std::to_wstring(id), Utf8ToWide(name), hw, urlOf(id), MEDIA_TYPE_MUSIC});
    open(media().toneA, "a.wav");
    VideoPlayer* p = player();
    ASSERT_TRUE(waitPlaying());

    // The client renews the device's token; the device takes only the new one.
    const std::string old = simtest::world().hardware.accessToken();
    ProcessHelper& ph = ProcessHelper::getInstance();
    std::atomic<bool> done{false}, renewed{false};
    std::thread renewal([&] {
        renewed = ph.renewDeviceToken(hw, ph.getTokenGeneration(hw));
        done = true;
    });
    const bool finished = WaitFor([&] { return done.load(); }, 60000);
    renewal.join();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(renewed);
    ASSERT_NE(simtest::world().hardware.accessToken(), old);

    // The next item of the page plays, though the page listed its link
    // with the old token.
    VideoPlayer::playNext(p);
    EXPECT_EQ(p->titleLabel->GetText(), L"b.wav");
    ASSERT_TRUE(waitPlaying());
    EXPECT_TRUE(waitTimePast(200));
    EXPECT_EQ(GetPlayerCurrentItem().url.find(old), std::string::npos);

    // An item loaded with a link the device no longer takes is loaded once
    // more with a link made now, and plays.
    const std::string stale = list.front().url;
    ASSERT_NE(stale.find(old), std::string::npos);
    p->preparePlayer(L"a.wav", true);
    SetPlayerCurrentItem(PlayerItem{std::to_wstring(media().toneA), stale, MEDIA_TYPE_MUSIC, hw, std::to_wstring(media().toneA)});
    ASSERT_TRUE(p->initNetMedia(stale));
    p->playLoaded(MEDIA_TYPE_MUSIC);
    EXPECT_TRUE(waitTimePast(200));
    EXPECT_NE(p->waitingPanel->label->GetText(), VideoPlayer::failedText());
    EXPECT_EQ(GetPlayerCurrentItem().url.find(old), std::string::npos);
    const std::string log = slurp(WideToUtf8(GetLogFilePath()));
    EXPECT_NE(log.find("loading the item again with the device's current token"), std::string::npos);
}

TEST_F(PlayerTest, AFileThatIsNoMediaShowsAMessageAndLeavesThePlayerUsable)
{
    open(media().broken, "broken.mp3");
    VideoPlayer* p = player();
    ASSERT_TRUE(WaitFor([p] { return p->waitingPanel->label->GetText() == VideoPlayer::failedText(); }, 60000));
    EXPECT_FALSE(p->playPauseBox->checked);
    EXPECT_FALSE(p->audioPanel->IsVisible());
    EXPECT_EQ(p->titleLabel->GetText(), L"broken.mp3");
    // Nothing is loading any more: the spinner stops beside the message.
    EXPECT_FALSE(p->waitingPanel->spinner->IsVisible());
    // The play link's token never reaches the log, the library's lines
    // included.
    const std::string token = simtest::world().hardware.accessToken();
    ASSERT_FALSE(token.empty());
    const std::string log = slurp(WideToUtf8(GetLogFilePath()));
    EXPECT_EQ(log.find(token), std::string::npos);

    open(media().toneA, "a.wav");
    EXPECT_EQ(p->waitingPanel->label->GetText(), VideoPlayer::loadingText());
    EXPECT_TRUE(p->waitingPanel->spinner->IsVisible());
    ASSERT_TRUE(waitPlaying());
    EXPECT_TRUE(waitTimePast(200));
}

// A device that does not answer at all: the player says it cannot be
// reached (the file is not to blame).
// The program's end while a video plays: the player is let go, and the
// thread that stops players and the relay's threads are joined, none of
// them waiting on the message loop (this thread handles no event
// meanwhile). The next item plays as before.
TEST_F(PlayerTest, AtTheEndThePlayersAndTheRelaysThreadsAreJoined)
{
    open(media().clip, "clip.mp4");
    ASSERT_TRUE(waitPlaying());
    ASSERT_TRUE(waitTimePast(200));
    VideoPlayer::endPlayback();
    EXPECT_EQ(player()->playerState(), -1);
    // (Joined threads leave the kernel's list a moment later.)
    EXPECT_TRUE(qmtest::pollUntil([] {
        for (const std::string& name : OtherThreadsOfProcess())
            if (name == "player-stop" || name.rfind("relay-", 0) == 0) return false;
        return true;
    }));
    open(media().toneA, "a.wav");
    EXPECT_TRUE(waitPlaying());
}

TEST_F(PlayerTest, AnUnreachableLocationFailsInThePlayer)
{
    VideoPlayer* p = player();
    p->preparePlayer(L"gone.wav", true);
    ASSERT_TRUE(p->initNetMedia("http://127.0.0.1:" + std::to_string(qmsim::deadPort()) +
                                "/downloadFile?access_token=NEVERLOGGED&file_id=1"));
    p->playLoaded(MEDIA_TYPE_MUSIC);
    ASSERT_TRUE(WaitFor([p] { return p->waitingPanel->label->GetText() == VideoPlayer::unreachableText(); }, 60000))
        << WideToUtf8(p->waitingPanel->label->GetText());
    EXPECT_FALSE(p->waitingPanel->spinner->IsVisible());
    const std::string log = slurp(WideToUtf8(GetLogFilePath()));
    EXPECT_NE(log.find("VLC:"), std::string::npos);
    EXPECT_EQ(log.find("NEVERLOGGED"), std::string::npos);
}

}  // namespace
}  // namespace playertest
