// What the media relay lets through to the media library: music and video
// by their signatures (behind leading tags too), never a playlist, a
// manifest, a document or an archive, whatever type the answer names; the
// verdict is the same when the bytes come one at a time.
#include "net/MediaGate.h"

#include "net/MediaBodySupport.h"
#include "support/MediaFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Verdict = MediaGate::Verdict;

using mediabody::id3;
using mediabody::mp3Frames;

// Taking an explicit size keeps embedded zero bytes, which a string built from the literal alone
// would cut at the first NUL.
std::string gateBytes(const char* data, std::size_t size) { return mediabody::raw(data, size); }

// This builds three 188-byte packets, each led by "G", for 564 bytes in all.
std::string transportStream()
{
    std::string ts;
    for (int i = 0; i < 3; ++i) ts += "G" + std::string(187, '\x11');
    return ts;
}

const std::string kHls = mediabody::hls("127.0.0.1:9");
const std::string kDash = mediabody::dash("127.0.0.1:9");

// type is the content type the answer claims, and body is its bytes. verdict is what finish() must
// return, both when the body comes whole and when it comes one byte at a time.
struct GateCase {
    const char* what;
    std::string type;
    std::string body;
    Verdict verdict;
};

TEST(MediaGateTest, MusicAndVideoPassAndNothingElseDoes)
{
    // There are three groups: media under any type, playlist-like or non-media bodies under media
    // types, and media bytes under playlist or document types. In the last group, the claimed type
    // alone makes the gate refuse.
    const GateCase cases[] = {
        // Media under the types devices give it.
        {"wav", "application/octet-stream", qmtest::WavTone(100), Verdict::Media},
        {"wav, typed", "audio/wav", qmtest::WavTone(100), Verdict::Media},
        {"wav, no type", "", qmtest::WavTone(100), Verdict::Media},
        {"wav, a download type", "application/force-download", qmtest::WavTone(100), Verdict::Media},
        {"avi", "video/x-msvideo", gateBytes("RIFF\x10\x00\x00\x00" "AVI LIST", 16) + std::string(64, '\0'), Verdict::Media},
        {"aiff", "", gateBytes("FORM\x00\x00\x10\x00" "AIFFCOMM", 16) + std::string(64, '\0'), Verdict::Media},
        {"mp4", "video/mp4", gateBytes("\x00\x00\x00\x18" "ftypisom\x00\x00\x02\x00" "isomiso2", 24) + std::string(64, '\0'),
         Verdict::Media},
        {"mov, wide box first", "", gateBytes("\x00\x00\x00\x08" "wide\x00\x10\x00\x00" "mdat", 16) + std::string(64, '\0'),
         Verdict::Media},
        {"mkv", "", gateBytes("\x1A\x45\xDF\xA3\x9F\x42\x86\x81", 8) + std::string(64, '\0'), Verdict::Media},
        {"ogg", "audio/ogg", "OggS" + std::string(64, '\0'), Verdict::Media},
        {"flac", "", "fLaC" + std::string(64, '\0'), Verdict::Media},
        {"wma", "audio/x-ms-wma",
         gateBytes("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16) + std::string(64, '\0'),
         Verdict::Media},
        {"mp3", "audio/mpeg", mp3Frames(), Verdict::Media},
        {"mp3 behind a tag", "audio/mpeg", id3(300) + mp3Frames(), Verdict::Media},
        {"mp3 behind two tags", "", id3(10) + id3(20) + mp3Frames(), Verdict::Media},
        {"mp3 behind a large cover", "", id3(200 * 1024) + mp3Frames(), Verdict::Media},
        {"aac", "audio/aac", gateBytes("\xFF\xF1\x50\x80\x02\x1F\xFC", 7) + std::string(64, '\0'), Verdict::Media},
        {"ac3", "", gateBytes("\x0B\x77\x12\x34", 4) + std::string(64, '\0'), Verdict::Media},
        {"transport stream", "video/mp2t", transportStream(), Verdict::Media},
        {"program stream", "video/mpeg", gateBytes("\x00\x00\x01\xBA\x44", 5) + std::string(64, '\0'), Verdict::Media},
        {"midi", "audio/midi", "MThd" + std::string(64, '\0'), Verdict::Media},
        {"au", "audio/basic", ".snd" + std::string(64, '\0'), Verdict::Media},
        {"realmedia", "", ".RMF" + std::string(64, '\0'), Verdict::Media},
        {"flv", "video/x-flv", "FLV\x01" + std::string(64, '\0'), Verdict::Media},
        {"amr", "audio/amr", "#!AMR\n" + std::string(64, '\0'), Verdict::Media},

        // Playlists and manifests, under media types and names.
        {"hls", "application/octet-stream", kHls, Verdict::NotMedia},
        {"hls, typed", "application/vnd.apple.mpegurl", kHls, Verdict::NotMedia},
        {"m3u", "audio/mpeg", "#EXTM3U\n#EXTINF:10,x\nhttp://127.0.0.1:9/a.mp3\n", Verdict::NotMedia},
        {"m3u without its header", "audio/mpeg", "http://127.0.0.1:9/a.mp3\n", Verdict::NotMedia},
        {"dash", "video/mp4", kDash, Verdict::NotMedia},
        {"dash without xml header", "", "<MPD type=\"static\"><Period/></MPD>", Verdict::NotMedia},
        {"pls", "audio/x-wav", "[playlist]\nFile1=http://127.0.0.1:9/a.mp3\nNumberOfEntries=1\n", Verdict::NotMedia},
        {"xspf", "audio/mpeg",
         "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList><track>"
         "<location>http://127.0.0.1:9/a.mp3</location></track></trackList></playlist>",
         Verdict::NotMedia},
        {"asx", "video/x-ms-wmv", "<asx version=\"3.0\"><entry><ref href=\"http://127.0.0.1:9/a.wmv\"/></entry></asx>",
         Verdict::NotMedia},
        {"smil", "", "<smil><body><audio src=\"http://127.0.0.1:9/a.mp3\"/></body></smil>", Verdict::NotMedia},
        {"wvx reference", "", "[Reference]\r\nRef1=http://127.0.0.1:9/a.wmv\r\n", Verdict::NotMedia},
        {"smooth streaming", "", "<SmoothStreamingMedia MajorVersion=\"2\"/>", Verdict::NotMedia},
        {"ffmpeg concat", "", "ffconcat version 1.0\nfile /etc/passwd\n", Verdict::NotMedia},
        {"a byte order mark first", "audio/mpeg", "\xEF\xBB\xBF \r\n" + kHls, Verdict::NotMedia},
        {"a playlist behind a tag", "audio/mpeg", id3(100) + kHls, Verdict::NotMedia},
        {"a playlist behind a large tag", "audio/mpeg", id3(200 * 1024) + kHls, Verdict::NotMedia},
        {"a playlist behind an APE tag",
         "",
         gateBytes("APETAGEX\xD0\x07\x00\x00\x20\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xA0", 24) + std::string(8, '\0') +
             std::string(32, ' ') + kHls,
         Verdict::NotMedia},
        {"a gzip'd playlist", "audio/mpeg", gateBytes("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10) + std::string(64, 'x'),
         Verdict::NotMedia},
        {"a zip", "", "PK\x03\x04" + std::string(64, '\0'), Verdict::NotMedia},
        {"xz", "", gateBytes("\xFD" "7zXZ\x00", 6) + std::string(64, '\0'), Verdict::NotMedia},
        {"an html page", "", "<!DOCTYPE html><html><body>moved</body></html>", Verdict::NotMedia},
        {"json", "", "{\"code\":2009,\"err_msg\":\"not found\"}", Verdict::NotMedia},
        {"plain text", "", std::string(5000, 'a'), Verdict::NotMedia},
        {"tags without end", "", [] {
             // This is twenty 14-byte tags (10-byte header plus 4 bytes each), 280 bytes, ahead of
             // real frames. The case expects NotMedia, so a chain this long is refused even though
             // frames follow it.
             std::string s;
             for (int i = 0; i < 20; ++i) s += id3(4);
             return s + mp3Frames();
         }(), Verdict::NotMedia},
        {"one byte of a frame", "", "\xFF", Verdict::NotMedia},
        {"nothing", "audio/mpeg", "", Verdict::NotMedia},

        // Media bytes under the type of a playlist, a manifest or a document.
        {"wav as hls", "application/x-mpegURL", qmtest::WavTone(100), Verdict::NotMedia},
        {"wav as m3u", "audio/x-mpegurl", qmtest::WavTone(100), Verdict::NotMedia},
        {"wav as dash", "application/dash+xml", qmtest::WavTone(100), Verdict::NotMedia},
        {"wav as pls", "audio/x-scpls; charset=utf-8", qmtest::WavTone(100), Verdict::NotMedia},
        {"wav as xspf", "application/xspf+xml", qmtest::WavTone(100), Verdict::NotMedia},
        {"wav as asx", "video/x-ms-asx", qmtest::WavTone(100), Verdict::NotMedia},
        {"wav as smil", "application/smil+xml", qmtest::WavTone(100), Verdict::NotMedia},
        {"wav as text", "text/plain", qmtest::WavTone(100), Verdict::NotMedia},
        {"wav as html", " Text/HTML ; charset=utf-8", qmtest::WavTone(100), Verdict::NotMedia},
        {"wav as json", "application/json", qmtest::WavTone(100), Verdict::NotMedia},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Offset 0 marks a body read from the start of the stream. The later test passes 4096 to
        // stand for a seek.
        MediaGate whole(c.type, 0);
        whole.take(c.body.data(), c.body.size());
        // On a mismatch, reason() is printed next to the failure.
        EXPECT_EQ(whole.finish(), c.verdict) << whole.reason();
        // One byte at a time: the same verdict, and never more released
        // than lies in leading tags before it.
        MediaGate trickle(c.type, 0);
        std::string released;
        // After each byte, releasable() says how many held bytes may go out. Those bytes are
        // copied from held() and then dropped with release(n). The loop stops as soon as a verdict
        // is reached, leaving the rest unfed.
        for (char byte : c.body) {
            trickle.take(&byte, 1);
            const std::size_t n = trickle.releasable();
            released.append(trickle.held().substr(0, n));
            trickle.release(n);
            if (trickle.verdict() != Verdict::Undecided) break;
        }
        EXPECT_EQ(trickle.finish(), c.verdict);
        // Only a Media verdict lets the bytes still held go out. A NotMedia answer keeps them
        // back.
        if (c.verdict == Verdict::Media) released.append(trickle.held());
        // Everything released must equal the body's first released.size() bytes, so the gate
        // neither reorders nor invents data.
        EXPECT_EQ(c.body.compare(0, released.size(), released), 0);
        if (c.verdict == Verdict::NotMedia) {
            // After a refusal, nothing may still be offered for release.
            EXPECT_EQ(trickle.releasable(), 0u);
            // Nothing past the leading tags went out.
            EXPECT_EQ(released.find("#EXTM3U"), std::string::npos);
        }
    }
}

// A later part of a stream (a seek): the reader chose its demuxer at the
// first byte, so only a beginning like a playlist's is refused.
TEST(MediaGateTest, ALaterPartIsRefusedOnlyWhenItBeginsLikeAPlaylist)
{
    // With a nonzero offset, plain frames, ordinary text and a two-byte tail all pass. A body that
    // opens like a manifest is refused, as is any body under a playlist type.
    const GateCase cases[] = {
        {"frames", "audio/mpeg", std::string(5000, '\x55'), Verdict::Media},
        {"text that is no playlist", "", std::string(100, 'a'), Verdict::Media},
        {"a short tail", "", "\x01\x02", Verdict::Media},
        {"hls", "audio/mpeg", kHls, Verdict::NotMedia},
        {"dash", "", kDash, Verdict::NotMedia},
        {"media as hls", "application/vnd.apple.mpegurl", std::string(5000, '\x55'), Verdict::NotMedia},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Offset 4096 marks a later part of the stream, not its start.
        MediaGate gate(c.type, 4096);
        gate.take(c.body.data(), c.body.size());
        EXPECT_EQ(gate.finish(), c.verdict);
    }
}

TEST(MediaGateTest, TheReaderIsToldAMediaTypeOrNone)
{
    // The type is lowercased and its parameters are dropped: "Video/MP4; codecs=..." becomes
    // "video/mp4".
    EXPECT_EQ(MediaGate::typeForReader("audio/mpeg"), "audio/mpeg");
    EXPECT_EQ(MediaGate::typeForReader("Video/MP4; codecs=\"avc1\""), "video/mp4");
    // Empty, generic, playlist, manifest, document and control-byte types all fall back to
    // application/octet-stream.
    for (const char* other : {"", "application/octet-stream", "application/x-mpegurl", "audio/x-mpegurl",
                              "application/dash+xml", "text/html", "video/x-ms-asx", "audio/x\x01y"})
        EXPECT_EQ(MediaGate::typeForReader(other), "application/octet-stream") << other;
}

}  // namespace
