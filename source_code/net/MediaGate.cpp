#include "net/MediaGate.h"

#include <algorithm>
#include <cstring>

namespace {
namespace gate {

// Bytes after the leading tags that are enough for any signature below;
// with this many the answer is judged even when it goes on.
constexpr std::size_t kWindow = 4096;
// Leading tags skipped at most (each may be followed by another).
constexpr int kMaxTags = 16;

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// The media type of a Content-Type, lower case, without its parameters.
std::string baseType(const std::string& contentType)
{
    std::string t = lower(contentType.substr(0, contentType.find(';')));
    const std::size_t first = t.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    t = t.substr(first, t.find_last_not_of(" \t") + 1 - first);
    return t;
}

bool endsWith(const std::string& s, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Types that are documents, pictures or archives, never music or video.
bool documentType(const std::string& t)
{
    for (const char* top : {"text/", "image/", "font/", "multipart/", "message/", "model/"})
        if (t.rfind(top, 0) == 0) return true;
    if (endsWith(t, "/xml") || endsWith(t, "+xml") || endsWith(t, "/json") || endsWith(t, "+json")) return true;
    for (const char* archive : {"application/zip", "application/gzip", "application/x-gzip", "application/x-bzip2",
                                "application/x-xz", "application/x-7z-compressed", "application/zstd",
                                "application/javascript", "application/pdf"})
        if (t == archive) return true;
    return false;
}

enum class Match { Yes, No, Short };

// What lies at the start of `b` (n bytes; `complete`: the body ends there).
struct Bytes {
    const unsigned char* b;
    std::size_t n;
    bool complete;

    Match lit(std::size_t at, const char* text, std::size_t len) const
    {
        const std::size_t have = n > at ? n - at : 0;
        const std::size_t cmp = std::min(have, len);
        if (std::memcmp(b + at, text, cmp) != 0) return Match::No;
        return cmp == len ? Match::Yes : (complete ? Match::No : Match::Short);
    }
    Match lit(std::size_t at, const char* text) const { return lit(at, text, std::strlen(text)); }
    bool has(std::size_t count) const { return n >= count; }
    unsigned u8(std::size_t at) const { return b[at]; }
    uint32_t be32(std::size_t at) const
    {
        return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
    }
    uint32_t le32(std::size_t at) const
    {
        return (uint32_t{b[at + 3]} << 24) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 1]} << 8) | b[at];
    }
};

// Combines: Yes when any is Yes, else Short when any is Short.
struct Either {
    bool shortSeen = false;
    bool add(Match m)
    {
        if (m == Match::Short) shortSeen = true;
        return m == Match::Yes;
    }
};

// Needs `count` bytes: Short while they may still come.
Match need(const Bytes& s, std::size_t count) { return s.has(count) ? Match::Yes : s.complete ? Match::No : Match::Short; }

Match riff(const Bytes& s)
{
    Match head = s.lit(0, "RIFF");
    if (head == Match::No) head = s.lit(0, "RF64");
    if (head != Match::Yes) return head;
    const Match room = need(s, 12);
    if (room != Match::Yes) return room;
    for (const char* form : {"WAVE", "AVI ", "AVIX", "RMID", "CDXA"})
        if (s.lit(8, form) == Match::Yes) return Match::Yes;
    return Match::No;
}

Match aiff(const Bytes& s)
{
    const Match head = s.lit(0, "FORM");
    if (head != Match::Yes) return head;
    const Match room = need(s, 12);
    if (room != Match::Yes) return room;
    return s.lit(8, "AIFF") == Match::Yes || s.lit(8, "AIFC") == Match::Yes ? Match::Yes : Match::No;
}

// ISO base media (MP4, MOV, 3GP, M4A, F4V): a first box of a known type.
Match isoMedia(const Bytes& s)
{
    const Match room = need(s, 12);
    if (room != Match::Yes) return room;
    const uint32_t size = s.be32(0);
    if (s.lit(4, "ftyp") == Match::Yes) {
        if (size < 12 || size > 1024) return Match::No;
        for (std::size_t i = 8; i < 12; ++i)
            if (s.u8(i) < 0x20 || s.u8(i) >= 0x7F) return Match::No;
        return Match::Yes;
    }
    if (size != 0 && size != 1 && size < 8) return Match::No;
    for (const char* box : {"moov", "mdat", "free", "skip", "wide", "pnot"})
        if (s.lit(4, box) == Match::Yes) return Match::Yes;
    return Match::No;
}

// An MPEG audio frame header (layers I to III, MPEG-1, 2 and 2.5).
Match mpegAudio(const Bytes& s)
{
    if (!s.has(1)) return s.complete ? Match::No : Match::Short;
    if (s.u8(0) != 0xFF) return Match::No;
    const Match room = need(s, 4);
    if (room != Match::Yes) return room;
    const unsigned b1 = s.u8(1), b2 = s.u8(2);
    if ((b1 & 0xE0) != 0xE0) return Match::No;
    if (((b1 >> 3) & 3) == 1 || ((b1 >> 1) & 3) == 0) return Match::No;  // reserved version, layer
    if ((b2 >> 4) == 15 || ((b2 >> 2) & 3) == 3) return Match::No;       // bad bit rate, sample rate
    return Match::Yes;
}

// An AAC ADTS frame header.
Match adts(const Bytes& s)
{
    if (!s.has(1)) return s.complete ? Match::No : Match::Short;
    if (s.u8(0) != 0xFF) return Match::No;
    const Match room = need(s, 7);
    if (room != Match::Yes) return room;
    if ((s.u8(1) & 0xF6) != 0xF0) return Match::No;
    if (((s.u8(2) >> 2) & 0x0F) > 12) return Match::No;  // sampling frequency index
    return Match::Yes;
}

// An MPEG transport stream: sync bytes a packet apart (188, or 192 with a
// time stamp before each, or 204 with error correction after).
Match transportStream(const Bytes& s)
{
    struct Layout {
        std::size_t lead, packet;
    };
    Either e;
    for (const Layout l : {Layout{0, 188}, Layout{0, 204}, Layout{4, 192}}) {
        const Match first = need(s, l.lead + 1);
        if (first != Match::Yes) {
            e.add(first);
            continue;
        }
        if (s.u8(l.lead) != 0x47) continue;
        const Match second = need(s, l.lead + l.packet + 1);
        if (second != Match::Yes) {
            e.add(second);
            continue;
        }
        if (s.u8(l.lead + l.packet) == 0x47) return Match::Yes;
    }
    return e.shortSeen ? Match::Short : Match::No;
}

Match dts(const Bytes& s)
{
    Either e;
    for (const char* sync : {"\x7F\xFE\x80\x01", "\xFE\x7F\x01\x80", "\x1F\xFF\xE8\x00", "\xFF\x1F\x00\xE8"})
        if (e.add(s.lit(0, sync, 4))) return Match::Yes;
    return e.shortSeen ? Match::Short : Match::No;
}

// The signature of music or video at the start of `s`.
Match mediaSignature(const Bytes& s)
{
    Either e;
    if (e.add(riff(s)) || e.add(aiff(s)) || e.add(isoMedia(s)) || e.add(mpegAudio(s)) || e.add(adts(s)) ||
        e.add(transportStream(s)) || e.add(dts(s)))
        return Match::Yes;
    struct Fixed {
        const char* bytes;
        std::size_t len;
    };
    static const Fixed fixed[] = {
        {"OggS", 4},
        {"fLaC", 4},
        {"\x1A\x45\xDF\xA3", 4},  // EBML: Matroska, WebM
        {"\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16},  // ASF: WMA, WMV
        {"MThd", 4},            // MIDI
        {".snd", 4},            // AU
        {".RMF", 4},            // RealMedia
        {".ra\xFD", 4},         // RealAudio
        {"FLV\x01", 4},
        {"#!AMR", 5},
        {"caff", 4},
        {"MAC ", 4},            // Monkey's Audio
        {"wvpk", 4},            // WavPack
        {"TTA1", 4},
        {"MPCK", 4},            // Musepack
        {"MP+", 3},
        {"ADIF", 4},
        {"DPG0", 4}, {"DPG1", 4}, {"DPG2", 4}, {"DPG3", 4}, {"DPG4", 4},
        {"\x00\x00\x01\xBA", 4},  // MPEG program stream (VOB, MPG, DAT)
        {"\x00\x00\x01\xB3", 4},  // MPEG video sequence
        {"\x00\x00\x01\xB0", 4},  // MPEG-4 visual object sequence
        {"\x0B\x77", 2},          // AC-3, E-AC-3
        {"\x1F\x07\x00", 3},      // DV
    };
    for (const Fixed& f : fixed)
        if (e.add(s.lit(0, f.bytes, f.len))) return Match::Yes;
    return e.shortSeen ? Match::Short : Match::No;
}

// Playlists and manifests as their text begins (after a byte order mark and
// white space), compared without case.
bool looksLikePlaylist(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n'))
        text.remove_prefix(1);
    const std::string head = lower(std::string(text.substr(0, 32)));
    for (const char* sign : {"#extm3u", "#extinf", "#ext-x-", "[playlist]", "[reference]", "<?xml", "<mpd", "<smil",
                             "<asx", "<playlist", "<smoothstreamingmedia", "<manifest", "<rss", "<html", "<!doctype",
                             "ffconcat"})
        if (head.rfind(sign, 0) == 0) return true;
    return false;
}

}  // namespace gate
}  // namespace

MediaGate::MediaGate(const std::string& contentType, int64_t start) : start_(start), heldAt_(start), tagsEnd_(start)
{
    const std::string t = gate::baseType(contentType);
    if (playlistType(t)) {
        verdict_ = Verdict::NotMedia;
        reason_ = "a playlist or manifest type";
    } else if (gate::documentType(t)) {
        verdict_ = Verdict::NotMedia;
        reason_ = "a document type";
    }
}

bool MediaGate::playlistType(const std::string& contentType)
{
    const std::string t = gate::baseType(contentType);
    if (t.find("mpegurl") != std::string::npos || t.find("scpls") != std::string::npos) return true;
    for (const char* type :
         {"application/pls", "application/xspf+xml", "application/dash+xml", "video/vnd.mpeg.dash.mpd",
          "application/vnd.ms-sstr+xml", "application/f4m", "application/f4m+xml", "video/x-ms-asx", "video/x-ms-wvx",
          "video/x-ms-wmx", "audio/x-ms-wax", "application/x-ms-asx", "application/smil", "application/smil+xml",
          "application/vnd.ms-wpl", "application/x-quicktimeplayer", "audio/x-pn-realaudio-plugin", "application/ram"})
        if (t == type) return true;
    return false;
}

std::string MediaGate::typeForReader(const std::string& contentType)
{
    const std::string t = gate::baseType(contentType);
    const bool media = (t.rfind("audio/", 0) == 0 || t.rfind("video/", 0) == 0) && !playlistType(t);
    if (!media) return "application/octet-stream";
    for (unsigned char c : t)
        if (c <= 0x20 || c >= 0x7F) return "application/octet-stream";
    return t;
}

MediaGate::Verdict MediaGate::take(const char* data, std::size_t size)
{
    if (verdict_ == Verdict::NotMedia) return verdict_;
    held_.append(data, size);
    if (verdict_ == Verdict::Undecided) verdict_ = judge(false);
    return verdict_;
}

MediaGate::Verdict MediaGate::finish()
{
    if (verdict_ == Verdict::Undecided) verdict_ = judge(true);
    return verdict_;
}

std::size_t MediaGate::releasable() const
{
    if (verdict_ == Verdict::Media) return held_.size();
    if (verdict_ == Verdict::NotMedia) return 0;
    const int64_t inTags = std::max<int64_t>(0, tagsEnd_ - heldAt_);
    return static_cast<std::size_t>(std::min<int64_t>(inTags, static_cast<int64_t>(held_.size())));
}

void MediaGate::release(std::size_t count)
{
    count = std::min(count, held_.size());
    held_.erase(0, count);
    heldAt_ += static_cast<int64_t>(count);
}

void MediaGate::dropHeld()
{
    // Tags already passed stay known; the rest is looked at anew.
    held_.clear();
}

MediaGate::Verdict MediaGate::judge(bool complete)
{
    if (start_ > 0) {
        // A later part of a stream: only a playlist's beginning is refused.
        if (held_.size() < 64 && !complete) return Verdict::Undecided;
        if (gate::looksLikePlaylist(held_)) {
            reason_ = "a playlist or manifest";
            return Verdict::NotMedia;
        }
        return Verdict::Media;
    }
    for (;;) {
        const int64_t at = tagsEnd_ - heldAt_;  // where the tags end, in held_
        if (at > static_cast<int64_t>(held_.size())) return complete ? Verdict::NotMedia : Verdict::Undecided;
        const auto* b = reinterpret_cast<const unsigned char*>(held_.data()) + at;
        std::size_t n = held_.size() - static_cast<std::size_t>(at);
        const bool whole = complete || n >= gate::kWindow;
        const gate::Bytes s{b, n, whole};
        // A leading ID3v2 tag: "ID3", version, flags, a 28-bit size.
        if (s.lit(0, "ID3") != gate::Match::No) {
            if (!s.has(10)) return whole ? Verdict::NotMedia : Verdict::Undecided;
            if (s.u8(3) >= 2 && s.u8(3) <= 4 && (s.u8(6) | s.u8(7) | s.u8(8) | s.u8(9)) < 0x80 && ++tags_ <= gate::kMaxTags) {
                const int64_t size = (int64_t{s.u8(6)} << 21) | (int64_t{s.u8(7)} << 14) | (int64_t{s.u8(8)} << 7) | s.u8(9);
                tagsEnd_ += 10 + size + ((s.u8(5) & 0x10) ? 10 : 0);
                continue;
            }
        }
        // A leading APEv2 tag (its header first).
        if (s.lit(0, "APETAGEX") != gate::Match::No) {
            if (!s.has(32)) return whole ? Verdict::NotMedia : Verdict::Undecided;
            if (++tags_ <= gate::kMaxTags) {
                tagsEnd_ += 32 + s.le32(12);
                continue;
            }
        }
        const gate::Match m = gate::mediaSignature(s);
        if (m == gate::Match::Yes) return Verdict::Media;
        if (m == gate::Match::Short) return Verdict::Undecided;
        reason_ = gate::looksLikePlaylist(std::string_view(reinterpret_cast<const char*>(b), n)) ? "a playlist or manifest"
                                                                                             : "no media signature";
        return Verdict::NotMedia;
    }
}
