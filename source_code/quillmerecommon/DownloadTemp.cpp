/*
 * Derives a download's temporary path next to its target. Only the last component is measured
 * against the 255-byte name limit. A short name gets ".tmp"; a long one is cut and given a tail
 * holding an FNV-1a hash of the full name. The wide overload converts through UTF-8.
 */
#include "quillmerecommon/DownloadTemp.h"

#include <cstdint>
#include <cstdio>

#include "quillmerecommon/TextConvert.h"

std::string DownloadTempPath(const std::string& path) {
    constexpr std::size_t kNameMax = 255;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(nameStart);
    // A 251-byte name gives exactly 255 bytes and is kept whole; a 252-byte name takes the hashed
    // form.
    if (name.size() + 4 <= kNameMax) return path + ".tmp";
    // FNV-1a of the whole name, 16 hexadecimal digits.
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(h));
    const std::string tail = std::string("~") + digest + ".tmp";
    // The tail is 1 + 16 + 4 = 21 bytes, so up to 234 bytes of the name are kept. The name is
    // longer than that here, so name[keep] is in range.
    std::size_t keep = kNameMax - tail.size();
    // A UTF-8 sequence is never cut in two.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return path.substr(0, nameStart) + name.substr(0, keep) + tail;
}

std::wstring DownloadTempPath(const std::wstring& path) { return Utf8ToWide(DownloadTempPath(WideToUtf8(path))); }
