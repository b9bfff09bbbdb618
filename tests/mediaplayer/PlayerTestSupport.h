// Shared fixture of the player tests: real media files made at set-up (a
// WAV tone written here, a short H.264 video transcoded by the media library
// from frames written here, a file that is no media), filed on the simulated
// hardware device, and the engine signed in with the player's results
// routed to the real dispatcher.
#pragma once

#include "BrowseTestSupport.h"

#include "engine/Playlist.h"
#include "mediaplayer/videoplayer/VideoPlayer.h"

#include <json/value.h>

#include <string>

namespace playertest {

// Bytes of a mono 16-bit 8 kHz WAV holding a tone of `ms` milliseconds.
std::string wavTone(int ms, int hz = 440);
// Bytes of a short MP4 video (160x120, 5 s), made once per program.
const std::string& mp4Clip();

struct MediaFiles {
    long long label = 0;
    long long toneLong = 0;   // long.wav, 20 s
    long long toneA = 0;      // a.wav, 3 s
    long long toneB = 0;      // b.wav, 2 s
    long long toneC = 0;      // c.wav, 3 s
    long long clip = 0;       // clip.mp4
    long long broken = 0;     // broken.mp3, not media
};
MediaFiles& media();

// The item as the hardware device lists it.
Json::Value hwItem(long long fileId, const std::string& name);

class PlayerTest : public browsetest::BrowseDeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;
    VideoPlayer* player() { return VideoPlayer::getInstance(); }
    // Opens a file of the hardware device as a double click does.
    void open(long long fileId, const std::string& name);
    // The device's play link of a file.
    std::string urlOf(long long fileId);
    // Waits until the item plays (box on) and its time has moved past ms.
    bool waitPlaying(int limitMs = 60000);
    bool waitTimePast(long long ms, int limitMs = 60000);
    // Waits until the time label shows a whole second in [from, below): the
    // label moves in steps of the library's time events, and a busy UI
    // thread applies several at once, so one exact second may never show.
    bool waitShownTime(int from, int below, int limitMs = 60000);
    static std::wstring currentText();
    static std::wstring totalText();
};

}  // namespace playertest
