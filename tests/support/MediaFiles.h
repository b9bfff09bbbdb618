#pragma once
// Small real media files made at test time: a WAV tone written here and an
// H.264 MP4 video that the media library transcodes from frames written
// here. Nothing is downloaded.

#include <vlc/vlc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "support/PollUntil.h"

namespace qmtest {

// Bytes of a mono 16-bit 8 kHz WAV holding a tone of `ms` milliseconds.
inline std::string WavTone(int ms, int hz = 440)
{
    auto put16 = [](std::string& s, unsigned v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto put32 = [&](std::string& s, unsigned v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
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

// Bytes of an MP4 video of 160x120 at 25 frames per second lasting
// `seconds` (a moving colour ramp); "" when the library cannot make it.
inline std::string Mp4Clip(int seconds)
{
    static std::atomic<int> ended{0};
    ended = 0;
    const std::string dir = std::filesystem::temp_directory_path().string() + "/qm-clip-" + std::to_string(::getpid()) +
                            "-" + std::to_string(seconds);
    std::filesystem::create_directories(dir);
    const std::string raw = dir + "/clip.y4m";
    const std::string out = dir + "/clip.mp4";
    const int w = 160, h = 120;
    if (FILE* f = std::fopen(raw.c_str(), "wb")) {
        std::fprintf(f, "YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420jpeg\n", w, h);
        for (int i = 0; i < 25 * seconds; ++i) {
            std::fputs("FRAME\n", f);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) std::fputc((x + y + i * 4) & 0xFF, f);
            for (int k = 0; k < w * h / 2; ++k) std::fputc(k < w * h / 4 ? 90 : 200, f);
        }
        std::fclose(f);
    }
    // The instance is kept: releasing it unloads its plugins, and the few
    // blocks they keep to the end could not be named any more.
    static const char* args[] = {"--vout=vdummy", "--aout=adummy", "--no-video-title-show"};
    static libvlc_instance_t* vlc = libvlc_new(3, args);
    std::string bytes;
    if (vlc) {
        libvlc_media_t* m = libvlc_media_new_path(vlc, raw.c_str());
        const std::string sout =
            ":sout=#transcode{vcodec=h264,vb=200,acodec=none}:std{access=file,mux=mp4,dst=" + out + "}";
        libvlc_media_add_option(m, sout.c_str());
        libvlc_media_player_t* mp = libvlc_media_player_new_from_media(m);
        libvlc_media_release(m);
        libvlc_event_manager_t* em = libvlc_media_player_event_manager(mp);
        auto onEnd = [](const libvlc_event_t* e, void*) { ended = e->type == libvlc_MediaPlayerEndReached ? 1 : 2; };
        libvlc_event_attach(em, libvlc_MediaPlayerEndReached, onEnd, nullptr);
        libvlc_event_attach(em, libvlc_MediaPlayerEncounteredError, onEnd, nullptr);
        libvlc_media_player_play(mp);
        qmtest::pollUntil([] { return ended.load() != 0; }, std::chrono::seconds(120), std::chrono::milliseconds(20));
        libvlc_media_player_stop(mp);
        libvlc_media_player_release(mp);
        if (ended.load() == 1) {
            std::ifstream in(out, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            bytes = ss.str();
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return bytes;
}

}  // namespace qmtest
