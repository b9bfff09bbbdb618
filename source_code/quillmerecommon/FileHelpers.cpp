/*
 * Local file helpers built on POSIX calls. Each function converts its wide path to UTF-8 through
 * localPath when it calls the system. The path-piece functions only work on strings. The file-time
 * functions store errno in a thread-local last error when they fail. A success does not reset it,
 * so GetLastFileError must be read right after the failing call, on the same thread.
 */
#include "quillmerecommon/FileHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "quillmerecommon/TextConvert.h"

namespace {

// Each thread's own, as a worker reads it right after its own failure to
// describe that failure: another thread's error must not take its place.
thread_local int32_t g_lastFileError = 0;

std::string localPath(const std::wstring& path) { return WideToUtf8(path); }

// An empty path is rejected before any system call. stat follows symbolic links, so a link is
// judged by its target.
bool statPath(const std::wstring& path, struct stat& st) {
    if (path.empty()) return false;
    return ::stat(localPath(path).c_str(), &st) == 0;
}

}  // namespace

// When stat fails, existence is decided by access(F_OK) alone, and the folder test is not made.
bool FileExists(const std::wstring& path) {
    struct stat st {};
    if (statPath(path, st)) return !S_ISDIR(st.st_mode);
    if (path.empty()) return false;
    return ::access(localPath(path).c_str(), F_OK) == 0;
}

bool FolderExists(const std::wstring& path) {
    struct stat st {};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

std::wstring GetFileName(const std::wstring& path, wchar_t sep) {
    size_t p = path.rfind(sep);
    return p == std::wstring::npos ? path : path.substr(p + 1);
}

std::wstring GetFileExtension(const std::wstring& name) {
    size_t p = name.rfind(L'.');
    return p == std::wstring::npos ? std::wstring() : name.substr(p + 1);
}

// rfind returning 0 means the last dot is the first character. ".x.gz" still gives "gz", while
// ".bashrc" gives "".
std::wstring GetNameExtension(const std::wstring& name) {
    return name.rfind(L'.') == 0 ? std::wstring() : GetFileExtension(name);
}

std::wstring GetParentPath(const std::wstring& path, wchar_t sep) {
    size_t p = path.rfind(sep);
    return p == std::wstring::npos ? std::wstring() : path.substr(0, p);
}

std::wstring GetFirstPathPart(const std::wstring& path, wchar_t sep) {
    size_t p = path.find(sep);
    return p == std::wstring::npos ? path : path.substr(0, p);
}

// An existing path returns true at once. For an absolute path the built-up path starts with "/",
// and empty pieces from doubled or trailing separators are skipped: "/a//b/" makes "/a/" and then
// "/a/b/".
bool CreateFolderPath(const std::wstring& path) {
    if (path.empty()) return false;
    if (::access(localPath(path).c_str(), F_OK) == 0) return true;
    std::wstring acc = (path[0] == kLocalPathSep) ? std::wstring(1, kLocalPathSep) : std::wstring();
    size_t start = 0;
    // The <= lets the piece after the last separator be handled. start then passes the size and
    // the loop ends.
    while (start <= path.size()) {
        size_t end = path.find(kLocalPathSep, start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring piece = path.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        acc += piece;
        acc += kLocalPathSep;
        const std::string level = localPath(acc);
        // Checking access before mkdir lets levels that already exist pass, even inside parents
        // that cannot be written. EEXIST covers a level made by someone else between the two
        // calls.
        if (::access(level.c_str(), F_OK) != 0 && ::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// d_type is trusted when it says folder. DT_UNKNOWN, which some filesystems report, and links are
// checked with stat, which follows a link to its target.
void ListFolder(const std::wstring& folder, std::vector<std::wstring>& files,
                std::vector<std::wstring>& folders) {
    DIR* dir = ::opendir(localPath(folder).c_str());
    if (dir == nullptr) return;
    const std::string base = localPath(folder);
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::wstring full = folder + kLocalPathSep + Utf8ToWide(e->d_name);
        bool isDir = false;
        if (e->d_type == DT_DIR) {
            isDir = true;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            std::string p = base + "/" + e->d_name;
            isDir = ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        (isDir ? folders : files).push_back(std::move(full));
    }
    ::closedir(dir);
}

// The extension keeps its dot, is cut to 255 characters and is lower-cased in ASCII only. The
// added ";" stops partial matches: for the list ".cpp;.h;", "X.C" gives ".c;", which is not found.
bool IsExtensionInList(const wchar_t* path, const wchar_t* list) {
    if (path == nullptr || list == nullptr) return false;
    std::wstring p(path);
    size_t cut = p.find_last_of(L"/\\");
    std::wstring last = cut == std::wstring::npos ? p : p.substr(cut + 1);
    size_t dot = last.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring ext = last.substr(dot);
    if (ext.size() > 255) ext.resize(255);
    for (auto& c : ext)
        if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
    ext += L";";
    return std::wstring(list).find(ext) != std::wstring::npos;
}

namespace {

enum class Which { Access, Create, Modify };

// The file is opened read-only to prove it can be read; O_NONBLOCK keeps the open of a FIFO from
// waiting. statx then reads the times from the descriptor through AT_EMPTY_PATH. An empty path is
// reported as ENOENT.
int64_t fileTime(const std::wstring& path, Which which) {
    const std::string p = localPath(path);
    int fd = path.empty() ? -1 : ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        int code = path.empty() ? ENOENT : errno;
        if (code != 0) g_lastFileError = code;
        return 0;
    }
    int64_t result = 0;
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        switch (which) {
            case Which::Access: result = sx.stx_atime.tv_sec; break;
            case Which::Modify: result = sx.stx_mtime.tv_sec; break;
            case Which::Create:
                // The birth time is used only when the filesystem reports it in stx_mask;
                // otherwise mtime stands in.
                result = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
                break;
        }
    } else {
        int code = errno;
        if (code != 0) g_lastFileError = code;
    }
    ::close(fd);
    return result;
}

}  // namespace

// One statx by path gives all the values. When the read check below fails, size and folder keep
// what was set, the times stay 0, and false is returned.
bool GetFileTimes(const std::wstring& path, FileTimes& out) {
    out = FileTimes{};
    const std::string p = localPath(path);
    struct statx sx {};
    if (path.empty() || ::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        int code = path.empty() ? ENOENT : errno;
        if (code != 0) g_lastFileError = code;
        return false;
    }
    // Whether it can be opened for reading: the owner's own read bit decides
    // for the owner (ACLs never narrow it); anyone else asks the system, as
    // an open would.
    if (S_ISREG(sx.stx_mode)) out.size = static_cast<int64_t>(sx.stx_size);
    out.folder = S_ISDIR(sx.stx_mode);
    // The effective user id is read once, on the first call, and kept for the process.
    static const uid_t self = ::geteuid();
    const bool ownRead = sx.stx_uid == self && (sx.stx_mode & S_IRUSR);
    // AT_EACCESS checks with the effective ids, as open would.
    if (!ownRead && ::faccessat(AT_FDCWD, p.c_str(), R_OK, AT_EACCESS) != 0) {
        int code = errno;
        if (code != 0) g_lastFileError = code;
        return false;
    }
    out.access = sx.stx_atime.tv_sec;
    out.modify = sx.stx_mtime.tv_sec;
    out.create = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    return true;
}

int64_t GetFileAccessTime(const std::wstring& path) { return fileTime(path, Which::Access); }
int64_t GetFileCreateTime(const std::wstring& path) { return fileTime(path, Which::Create); }
int64_t GetFileModifyTime(const std::wstring& path) { return fileTime(path, Which::Modify); }

// Both read and write only the calling thread's copy.
int32_t GetLastFileError() { return g_lastFileError; }
void SetLastFileError(int32_t code) { g_lastFileError = code; }

// The GNU strerror_r returns a pointer that need not be buf, so its return value is used.
std::wstring GetLastFileErrorText() {
    int32_t code = g_lastFileError;
    if (code == 0) return std::wstring();
    char buf[256] = {};
    const char* text = ::strerror_r(code, buf, sizeof buf);
    return Utf8ToWide(text != nullptr ? text : "");
}
