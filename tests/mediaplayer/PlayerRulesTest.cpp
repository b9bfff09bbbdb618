// Rules of the player that need no media: previous and next through the
// page's playlist, the play link as it may be logged, and the slider.
#include "mediaplayer/videoplayer/PlayerPlaylist.h"
#include "mediaplayer/videoplayer/PlayerProgress.h"
#include "mediaplayer/videoplayer/VideoPlayer.h"

#include <gtest/gtest.h>

#include <vlc/vlc.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

std::list<PlaylistEntry> listOf(std::initializer_list<const wchar_t*> keys)
{
    std::list<PlaylistEntry> list;
    for (const wchar_t* k : keys) list.push_back(PlaylistEntry{k, std::wstring(L"t") + k, "dev", "u", 2});
    return list;
}

TEST(PlayerPlaylistTest, PreviousAndNextWalk)
{
    struct Case {
        std::list<PlaylistEntry> list;
        const wchar_t* current;
        bool forward;
        const wchar_t* candidate;  // key of the entry to play
        const wchar_t* target;     // key kept as the current one
    };
    const auto three = listOf({L"1", L"2", L"3"});
    const Case cases[] = {
        {three, L"2", true, L"3", L"3"},
        {three, L"3", true, L"3", L"3"},   // last: replays the last
        {three, L"1", true, L"2", L"2"},
        {three, L"3", false, L"2", L"2"},
        {three, L"2", false, L"1", L"1"},
        {three, L"1", false, L"1", L"1"},  // first: replays the first
        // Not on the page: next plays the last, previous the first, and the
        // kept key stays empty.
        {three, L"9", true, L"3", L""},
        {three, L"9", false, L"1", L""},
        {three, L"", true, L"3", L""},
        {listOf({L"7"}), L"7", true, L"7", L"7"},
        {listOf({L"7"}), L"7", false, L"7", L"7"},
        {{}, L"7", true, L"", L""},
    };
    for (const Case& c : cases) {
        const PlaylistStep step = stepPlaylist(c.list, c.current, c.forward);
        const std::string trace = "current '" + std::string(c.current, c.current + std::wcslen(c.current)) +
                                  "' forward " + std::to_string(c.forward) + " of " + std::to_string(c.list.size());
        EXPECT_TRUE(step.candidate.key == c.candidate) << trace;
        EXPECT_TRUE(step.targetKey == c.target) << trace;
        if (*c.candidate) {
            EXPECT_TRUE(step.candidate.title == std::wstring(L"t") + c.candidate) << trace;
        }
    }
}

TEST(PlayerPlaylistTest, LoggedLocationsLoseTheirQuery)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/downloadFile?access_token=SECRET&file_id=7",
         "http://127.0.0.1:8080/downloadFile"},
        {"cannot open `http://h/p?data=ENVELOPE' (x)", "cannot open `http://h/p' (x)"},
        {"GET /downloadFile?access_token=SECRET HTTP/1.1", "GET /downloadFile HTTP/1.1"},
        {"VLC is unable to open the MRL 'http://h:1/a?b=c'.", "VLC is unable to open the MRL 'http://h:1/a'."},
        {"two http://a/x?t=1 and http://b/y?t=2 done", "two http://a/x and http://b/y done"},
        {"plain text, no address", "plain text, no address"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(StripLocationQueries(in), out) << in;
}

TEST(PlayerProgressTest, SliderValuesAndTheLibrarysUnits)
{
    // Seek: a fraction of the length; volume: the library's 0..100 and back.
    EXPECT_FLOAT_EQ(VideoPlayer::positionForSlider(5000), 0.5f);
    EXPECT_FLOAT_EQ(VideoPlayer::positionForSlider(10000), 1.0f);
    EXPECT_EQ(VideoPlayer::volumeForSlider(9999), 99);
    EXPECT_EQ(VideoPlayer::volumeForSlider(0), 0);
    EXPECT_EQ(VideoPlayer::sliderForVolume(80), 8000);
    EXPECT_EQ(VideoPlayer::sliderForVolume(-1), -1);   // no audio output yet: left alone
    EXPECT_EQ(VideoPlayer::sliderForVolume(150), 10000);  // the library allows some gain
}

TEST(PlayerProgressTest, FilledWidthAndCursorValues)
{
    // The filled bar stops 22 px before the right end, leaving the thumb room.
    EXPECT_EQ(PlayerProgress::filledWidth(10000, 500), 478);
    EXPECT_EQ(PlayerProgress::filledWidth(5000, 500), 250);
    EXPECT_EQ(PlayerProgress::filledWidth(0, 500), 0);
    EXPECT_EQ(PlayerProgress::filledWidth(1, 500), 0);  // rounds to nothing: hidden
    EXPECT_EQ(PlayerProgress::filledWidth(10000, 10), 0);

    PlayerProgress slider(4);
    slider.SetPos(RECT{100, 0, 600, 30}, false);
    EXPECT_EQ(slider.valueAt(100), 0);
    EXPECT_EQ(slider.valueAt(350), 5000);
    EXPECT_EQ(slider.valueAt(600), 10000);
    EXPECT_EQ(slider.valueAt(99), -1);   // left of the control
    EXPECT_EQ(slider.valueAt(601), -1);  // beyond its right end
    slider.setValue(7000);
    slider.setValue(10001);  // ignored
    slider.setValue(-1);     // ignored
    EXPECT_EQ(slider.value, 7000);
}

// The library's options for each kind of display: the library accepts every
// set (an option it does not know leaves the player without an instance),
// every set keeps it to its input (no scripts, nothing from the network but
// the input), and only with no session bus named is the screen saver left
// alone (the library would otherwise fork a bus starter while the first
// picture waits).
TEST(PlayerOptionsTest, EachDisplayGetsOptionsTheLibraryAccepts)
{
    struct Case {
        bool windowed, direct, bus;
        bool dummyOutputs, openGlOff, screenSaverLeft;
    };
    const Case cases[] = {
        {false, false, false, true, false, false},  // headless: no window, nothing to keep awake
        {true, true, true, false, false, false},    // a desktop
        {true, false, true, false, true, false},    // a remote or virtual X server
        {true, false, false, false, true, true},    // no session bus
        {true, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "windowed " << c.windowed << " direct " << c.direct << " bus " << c.bus);
        const std::vector<const char*> options = VideoPlayer::libraryOptions(c.windowed, c.direct, c.bus);
        auto has = [&](const char* o) {
            return std::any_of(options.begin(), options.end(), [o](const char* x) { return std::strcmp(x, o) == 0; });
        };
        EXPECT_TRUE(has("--no-video-title-show"));
        for (const char* o : {"--no-lua", "--no-metadata-network-access", "--no-sub-autodetect-file"})
            EXPECT_TRUE(has(o)) << o;
        EXPECT_EQ(has("--vout=vdummy"), c.dummyOutputs);
        EXPECT_EQ(has("--gl=none"), c.openGlOff);
        EXPECT_EQ(has("--no-disable-screensaver"), c.screenSaverLeft);
        // Kept to the end, as the player keeps its own: a released instance
        // unloads its plugins, and the blocks they keep could not be named.
        static auto* kept = new std::vector<libvlc_instance_t*>();
        kept->push_back(libvlc_new(static_cast<int>(options.size()), options.data()));
        EXPECT_NE(kept->back(), nullptr);
    }
}

}  // namespace
