// Bodies a device may answer a play link with: media behind leading tags,
// and playlists and manifests that name other addresses (`host`:
// "127.0.0.1:<port>" of a listener that records whether anything came).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mediabody {

inline std::string raw(const char* data, std::size_t size) { return std::string(data, size); }

// An ID3v2.3 tag with `size` bytes after its header.
inline std::string id3(std::size_t size)
{
    std::string tag = "ID3" + raw("\x03\x00\x00", 3);
    for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<char>((size >> shift) & 0x7F));
    return tag + std::string(size, '\x01');
}

// MPEG-1 layer III frames (their header, then filler).
inline std::string mp3Frames() { return raw("\xFF\xFB\x90\x64", 4) + std::string(2000, '\x55'); }

inline std::string hls(const std::string& host)
{
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nhttp://" + host +
           "/direct_seg1.ts\n#EXTINF:10.0,\nhttp://" + host + "/direct_seg2.ts\n#EXT-X-ENDLIST\n";
}

inline std::string dash(const std::string& host)
{
    return "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
           "mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\" "
           "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\"><Period><AdaptationSet mimeType=\"audio/mp4\">"
           "<Representation id=\"a\" bandwidth=\"64000\" codecs=\"mp4a.40.2\"><BaseURL>http://" +
           host + "/dash_seg.mp4</BaseURL></Representation></AdaptationSet></Period></MPD>\n";
}

inline std::string m3u(const std::string& host) { return "#EXTM3U\n#EXTINF:10,song\nhttp://" + host + "/m3u_item.mp3\n"; }

inline std::string pls(const std::string& host)
{
    return "[playlist]\nFile1=http://" + host + "/pls_item.mp3\nTitle1=song\nNumberOfEntries=1\nVersion=2\n";
}

inline std::string xspf(const std::string& host)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
           "<trackList><track><location>http://" +
           host + "/xspf_item.mp3</location></track></trackList></playlist>\n";
}

// Each playlist and manifest above with a name to show.
inline std::vector<std::pair<std::string, std::string>> playlists(const std::string& host)
{
    return {{"hls", hls(host)}, {"dash", dash(host)}, {"m3u", m3u(host)}, {"pls", pls(host)}, {"xspf", xspf(host)}};
}

}  // namespace mediabody
