/*
 * Holds what both sides of the socket share: choosing and checking the private folder, checking a
 * message body and framing it. checkFolder uses lstat, so a link is judged as itself and never
 * followed. With repair it creates a missing folder with mode 0700 and narrows one with looser
 * bits. isValidBody accepts only the two kinds; a folder body needs a non-empty strict UTF-8 path
 * without NUL.
 */
#include "platform/ui/SingleInstanceShared.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/ui/SingleInstance.h"
#include "platform/win/AppData.h"

namespace qm_single_instance {

std::filesystem::path resolveFolder(const std::filesystem::path& given) {
    return given.empty() ? SingleInstanceFolder() : given;
}

FolderState checkFolder(const std::filesystem::path& folder, bool repair) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        // Any lstat error other than not-found is treated as unsafe.
        if (errno != ENOENT) return FolderState::Unsafe;
        if (!repair) return FolderState::Missing;
        std::error_code ec;
        // The error from create_directories is not checked; the mkdir below decides the outcome.
        if (folder.parent_path() == GetAppDataRoot()) EnsureAppDataRoot();
        else std::filesystem::create_directories(folder.parent_path(), ec);
        // EEXIST: another process made it in between, and the second lstat checks whatever is
        // there.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return FolderState::Unsafe;
        if (::lstat(folder.c_str(), &st) != 0) return FolderState::Unsafe;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return FolderState::Unsafe;
    // 077 covers the group and other bits; mode 0755 has 055 set and is narrowed only when
    // repairing.
    if ((st.st_mode & 077) != 0) {
        if (!repair || ::chmod(folder.c_str(), 0700) != 0) return FolderState::Unsafe;
    }
    return FolderState::Private;
}

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned cp;
        // The lead byte gives the length and its payload bits: 110xxxxx two bytes, 1110xxxx three,
        // 11110xxx four; any other non-ASCII lead byte fails.
        if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
        else return false;
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong form example: C0 80 decodes to 0 in two bytes, below 0x80, and is refused.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

}  // namespace

bool isValidBody(const char* data, std::size_t size) {
    if (size == 0) return false;
    // "A" must stand alone; "A" with any byte after it is invalid.
    if (data[0] == kKindActivate) return size == 1;
    if (data[0] != kKindFolder || size < 2) return false;
    const char* path = data + 1;
    const std::size_t len = size - 1;
    for (std::size_t i = 0; i < len; ++i)
        if (path[i] == '\0') return false;
    return isUtf8(reinterpret_cast<const unsigned char*>(path), len);
}

std::string frame(char kind, const std::string& payload) {
    const std::size_t len = payload.size() + 1;
    std::string out;
    out.reserve(4 + len);
    // The length counts the kind byte: a 3-byte payload gives 00 00 00 04, then the kind and the
    // payload.
    out.push_back(static_cast<char>((len >> 24) & 0xFF));
    out.push_back(static_cast<char>((len >> 16) & 0xFF));
    out.push_back(static_cast<char>((len >> 8) & 0xFF));
    out.push_back(static_cast<char>(len & 0xFF));
    out.push_back(kind);
    out += payload;
    return out;
}

bool fitsSocketAddress(const std::filesystem::path& path) {
    // Strictly less, leaving room for the terminating NUL.
    return path.native().size() < sizeof(sockaddr_un{}.sun_path);
}

}  // namespace qm_single_instance

std::filesystem::path SingleInstanceFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty XDG_RUNTIME_DIR is ignored.
    if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / "QuillMere";
    return GetAppDataRoot() / "run";
}
