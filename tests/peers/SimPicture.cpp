/*
 * Builds PNG files by hand: MakePng writes the signature, then IHDR, a tEXt chunk holding the
 * marker, one IDAT and IEND, each framed by chunk with its length and CRC-32. Pixel rows go into a
 * zlib stream of stored deflate blocks, so no compression library is needed. AvatarPng and
 * DevicePng only supply 64 x 64 pixel functions made of circles and rectangles.
 */
#include "peers/SimPicture.h"

#include <algorithm>
#include <array>

namespace qmsim {

namespace {

std::uint32_t crc32(const std::string& bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // The reflected CRC-32 table is built once on the first call; the running value is
            // inverted at the start and at the end.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putBig32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void chunk(std::string& png, const char* kind, const std::string& data)
{
    putBig32(png, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the chunk type and data but not the length field.
    const std::string body = std::string(kind, 4) + data;
    png += body;
    putBig32(png, crc32(body));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string zlibStored(const std::string& raw)
{
    std::string out("\x78\x01", 2);
    std::size_t at = 0;
    // The do-while means an empty input still yields one final block of length 0; a 70000-byte
    // input gives a 65535-byte block, then a final 4465-byte one.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        // Block header: the final-block flag, then LEN and its ones' complement, both low byte
        // first.
        out.push_back(static_cast<char>(~n & 0xFF));
        out.push_back(static_cast<char>((~n >> 8) & 0xFF));
        out.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    // The Adler-32 of the uncompressed data is appended big-endian as the stream's trailer.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(out, (b << 16) | a);
    return out;
}

}  // namespace

std::string MakePng(int w, int h, const std::function<std::uint32_t(int x, int y)>& pixel, const std::string& marker)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBig32(header, static_cast<std::uint32_t>(w));
    putBig32(header, static_cast<std::uint32_t>(h));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "tEXt", std::string("Comment") + '\0' + marker);
    std::string raw;
    for (int y = 0; y < h; ++y) {
        // Each row is a filter byte plus 4 bytes a pixel: 64 x 64 gives 64 rows of 257 bytes.
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = pixel(x, y);
            // Reorders 0xAARRGGBB into R, G, B, A: 0xFF4A90D9 becomes 4A 90 D9 FF.
            for (int shift : {16, 8, 0, 24}) raw.push_back(static_cast<char>((c >> shift) & 0xFF));
        }
    }
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", std::string());
    return png;
}

std::string AvatarPng(const std::string& marker)
{
    return MakePng(
        64, 64,
        [](int x, int y) -> std::uint32_t {
            // The head is a radius-12 circle centred at (32, 24); the shoulders are a radius-26
            // circle centred on the bottom edge, kept below row 40.
            const int hx = x - 32, hy = y - 24, sx = x - 32, sy = y - 64;
            if (hx * hx + hy * hy <= 12 * 12) return 0xFFFFFFFF;         // head
            if (sx * sx + sy * sy <= 26 * 26 && y > 40) return 0xFFFFFFFF;  // shoulders
            return 0xFF4A90D9;
        },
        marker);
}

std::string DevicePng(bool pc, const std::string& marker)
{
    return MakePng(
        64, 64,
        [pc](int x, int y) -> std::uint32_t {
            if (pc) {
                if (x >= 6 && x < 58 && y >= 8 && y < 44) return x >= 9 && x < 55 && y >= 11 && y < 41 ? 0xFF4A90D9 : 0xFF2B2B2B;
                if ((x >= 28 && x < 36 && y >= 44 && y < 52) || (x >= 18 && x < 46 && y >= 52 && y < 56)) return 0xFF2B2B2B;
                return 0x00000000;
            }
            if (x >= 12 && x < 52 && y >= 6 && y < 58) {
                if (y >= 46 && y < 50 && ((x >= 18 && x < 22) || (x >= 26 && x < 30))) return 0xFF5CD65C;
                return 0xFF5A5F66;
            }
            return 0x00000000;
        },
        marker);
}

}  // namespace qmsim
