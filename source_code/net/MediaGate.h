// MediaGate: whether a device's answer to a play link is media, the only
// thing the media relay hands to the media library. A playlist or a
// streaming manifest (an M3U or HLS list, a DASH, Smooth or HDS manifest,
// PLS, XSPF, ASX, SMIL, ...) names other addresses, which the library would
// fetch by itself; a compressed body would be unpacked by the library and
// looked at again. So an answer passes only when
//   - its Content-Type is none of a playlist, a manifest or a document
//     (text, XML, JSON, pictures...), and
//   - when it starts at the stream's first byte: after any leading ID3v2 or
//     APEv2 tags (which the library skips too) it begins with the signature
//     of a container or an elementary stream of music or video (RIFF WAVE
//     and AVI, ISO media, Matroska, Ogg, ASF, FLAC, MPEG audio frames, ADTS,
//     AC-3, MPEG program and transport streams, FLV, RealMedia, ...);
//   - when it starts further on (a seek): it does not begin like a playlist
//     or a manifest (the library chose its reader at the first byte).
// Bytes are judged as they come: held until the verdict, except those
// inside leading tags, which may go to the reader at once (a tag of a
// large cover picture is not held whole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class MediaGate {
public:
    enum class Verdict { Undecided, Media, NotMedia };

    // `contentType`: the answer's Content-Type ("" when it has none);
    // `start`: the stream offset of the answer's first body byte.
    MediaGate(const std::string& contentType, int64_t start);

    // Takes the answer's next body bytes; the verdict so far.
    Verdict take(const char* data, std::size_t size);
    // The answer ended: the verdict on what came.
    Verdict finish();
    Verdict verdict() const { return verdict_; }
    // Why an answer was refused, for the log.
    const char* reason() const { return reason_; }

    // Bytes taken and not yet released to the reader. Undecided, only the
    // first releasable() of them may go (they lie inside leading tags);
    // decided Media, all of them.
    std::string_view held() const { return held_; }
    std::size_t releasable() const;
    // The first `count` held bytes went to the reader.
    void release(std::size_t count);
    // The answer broke off: its held bytes will come again in the next.
    void dropHeld();

    // True for the Content-Type of a playlist or a streaming manifest.
    static bool playlistType(const std::string& contentType);
    // The Content-Type the reader is told: the answer's own when it names
    // music or video, else "application/octet-stream".
    static std::string typeForReader(const std::string& contentType);

private:
    Verdict judge(bool complete);

    Verdict verdict_ = Verdict::Undecided;
    const char* reason_ = "";
    int64_t start_ = 0;
    int64_t heldAt_ = 0;     // stream offset of held_[0]
    int64_t tagsEnd_ = 0;    // stream offset where the leading tags end (so far)
    int tags_ = 0;
    std::string held_;
};
