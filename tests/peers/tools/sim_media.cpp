// qm-sim-media OUT_FOLDER: writes the media of quillmere-sim's default world,
// made here at build time (nothing is downloaded):
//   旋律.wav  a short melody, 8 kHz mono 16-bit PCM
//   海浪.avi  a short video of moving colour waves, uncompressed 24-bit RGB
//             frames in an AVI file
// Both are small and play in the client's player.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void put16(std::string& s, std::uint32_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, std::uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Eight notes of a scale up and down, each a quarter second with a soft
// start and end, so it sounds like a tune rather than a test tone.
std::string melody()
{
    const std::uint32_t rate = 8000;
    const double notes[] = {523.25, 587.33, 659.25, 698.46, 783.99, 698.46, 659.25, 587.33, 523.25};
    std::string pcm;
    for (double hz : notes) {
        const std::uint32_t n = rate / 4;
        for (std::uint32_t i = 0; i < n; ++i) {
            const double fade = std::min(1.0, std::min(i, n - i) / 400.0);
            const double v = 9000 * fade * std::sin(2 * M_PI * hz * i / rate);
            put16(pcm, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) & 0xFFFF);
        }
    }
    std::string s = "RIFF";
    put32(s, 36 + static_cast<std::uint32_t>(pcm.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);  // PCM
    put16(s, 1);  // mono
    put32(s, rate);
    put32(s, rate * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, static_cast<std::uint32_t>(pcm.size()));
    return s + pcm;
}

// A RIFF chunk: id, size, body, padded to an even length.
std::string chunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    put32(s, static_cast<std::uint32_t>(body.size()));
    s += body;
    if (body.size() % 2) s.push_back('\0');
    return s;
}
std::string list(const char* type, const std::string& body) { return chunk("LIST", std::string(type, 4) + body); }

// An AVI of `frames` frames of w x h at `fps`: each frame a bottom-up BGR
// picture of diagonal colour bands that move a little every frame.
std::string waves(int w, int h, int fps, int frames)
{
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(w * h * 3);
    std::string avih;
    put32(avih, 1000000 / fps);         // microseconds per frame
    put32(avih, frameBytes * fps);      // max bytes per second
    put32(avih, 0);                     // padding granularity
    put32(avih, 0x10);                  // AVIF_HASINDEX
    put32(avih, frames);
    put32(avih, 0);                     // initial frames
    put32(avih, 1);                     // streams
    put32(avih, frameBytes);            // suggested buffer size
    put32(avih, w);
    put32(avih, h);
    for (int i = 0; i < 4; ++i) put32(avih, 0);

    std::string strh = "vids";
    put32(strh, 0);                     // handler: uncompressed
    put32(strh, 0);                     // flags
    put16(strh, 0);                     // priority
    put16(strh, 0);                     // language
    put32(strh, 0);                     // initial frames
    put32(strh, 1);                     // scale
    put32(strh, fps);                   // rate
    put32(strh, 0);                     // start
    put32(strh, frames);                // length
    put32(strh, frameBytes);            // suggested buffer size
    put32(strh, 0xFFFFFFFF);            // quality
    put32(strh, 0);                     // sample size
    put16(strh, 0), put16(strh, 0), put16(strh, w), put16(strh, h);

    std::string strf;                   // BITMAPINFOHEADER
    put32(strf, 40);
    put32(strf, w);
    put32(strf, h);                     // positive: bottom-up rows
    put16(strf, 1);
    put16(strf, 24);
    put32(strf, 0);                     // BI_RGB
    put32(strf, frameBytes);
    put32(strf, 0), put32(strf, 0), put32(strf, 0), put32(strf, 0);

    const std::string hdrl =
        list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));

    std::string movi;
    std::string index;
    for (int f = 0; f < frames; ++f) {
        std::string pixels;
        pixels.reserve(frameBytes);
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x) {
                const double t = (x + 2 * y) / 18.0 - f / 4.0;
                pixels.push_back(static_cast<char>(150 + 100 * std::sin(t)));              // blue
                pixels.push_back(static_cast<char>(110 + 70 * std::sin(t + 2.0)));         // green
                pixels.push_back(static_cast<char>(40 + 30 * std::sin(t + 4.0)));          // red
            }
        index += "00db";
        put32(index, 0x10);             // key frame
        put32(index, static_cast<std::uint32_t>(4 + movi.size()));
        put32(index, frameBytes);
        movi += chunk("00db", pixels);
    }
    const std::string body = hdrl + list("movi", movi) + chunk("idx1", index);
    std::string s = "RIFF";
    put32(s, static_cast<std::uint32_t>(4 + body.size()));
    return s + "AVI " + body;
}

bool write(const std::filesystem::path& path, const std::string& bytes)
{
    const std::filesystem::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (!write(out / "旋律.wav", melody()) || !write(out / "海浪.avi", waves(160, 90, 10, 40))) {
        std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], out.string().c_str());
        return 1;
    }
    return 0;
}
