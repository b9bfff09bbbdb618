/*
 * Reads a small file only after walking its path one component at a time from the root, opening
 * each folder as a descriptor and checking owner and mode on what was actually opened. A deque
 * holds the components still to walk. A link is read with readlinkat, and its target's components
 * go to the front of the deque. A stack of open Folder entries makes '..' return to the folder
 * walked through, not to the link's parent on disk. refuse builds each verdict with the place at
 * fault; the final file is opened, checked with fstat and read up to the limit.
 */
#include "platform/win/TrustedFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace {

// Counted over the whole walk, so a loop of links ends in TooManyLinks after 40 links.
constexpr int kMaxLinks = 40;

// uid 0 counts as ours, so folders and files owned by the system pass.
bool ownedByUs(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }
bool othersMayWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Owns one descriptor and closes it on destruction. Declaring the move members deletes the copies,
// so each descriptor has one owner and is closed once.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A folder on the walk: its descriptor, its status and its path as walked.
struct Folder {
    Fd fd;
    struct stat st {};
    std::string path;
};

// Avoids a doubled slash under the root: joined("/", "etc") gives "/etc".
std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Empty and '.' components are dropped, and '..' is kept for the walk to handle: 'a//./b/' gives
// a, b. With front set they go ahead of what is still to walk, in their own order.
void splitInto(const std::string& path, std::deque<std::string>& parts, bool front) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") found.push_back(part);
        start = end + 1;
    }
    if (front)
        parts.insert(parts.begin(), found.begin(), found.end());
    else
        parts.insert(parts.end(), found.begin(), found.end());
}

TrustedRead refuse(FileTrust verdict, const std::string& where) {
    TrustedRead r;
    r.verdict = verdict;
    r.where = where;
    return r;
}

// Starts the stack again from '/', closing every folder opened so far; used at the start of the
// walk and for an absolute link target.
bool openRoot(std::vector<Folder>& stack) {
    Folder root;
    root.fd = Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd.get() < 0 || ::fstat(root.fd.get(), &root.st) != 0) return false;
    root.path = "/";
    stack.clear();
    stack.push_back(std::move(root));
    return true;
}

}  // namespace

bool IsUnsafePlace(FileTrust verdict) {
    return verdict == FileTrust::OthersMayWrite || verdict == FileTrust::OtherOwner ||
           verdict == FileTrust::NotRegular || verdict == FileTrust::TooManyLinks;
}

std::string DescribeTrust(const TrustedRead& read) {
    switch (read.verdict) {
    case FileTrust::Trusted: return read.where + " is trusted";
    case FileTrust::Unset: return "no file is set";
    case FileTrust::Missing: return read.where + " does not exist or cannot be read";
    case FileTrust::OthersMayWrite: return read.where + " is writable by group or others";
    case FileTrust::OtherOwner: return read.where + " belongs to another user";
    case FileTrust::NotRegular: return read.where + " is not a regular file";
    case FileTrust::TooManyLinks: return read.where + " leads through too many links";
    case FileTrust::TooLarge: return read.where + " is too large";
    }
    return read.where;
}

TrustedRead ReadTrustedFile(const std::string& path, std::size_t limit) {
    if (path.empty()) return refuse(FileTrust::Unset, std::string());
    std::deque<std::string> parts;
    // A relative path is walked from the working folder, so its components come first.
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return refuse(FileTrust::Missing, path);
        splitInto(cwd, parts, false);
    }
    splitInto(path, parts, false);
    // A path that names the root itself, like '/' or '/./', has no components and is refused as
    // not a regular file.
    if (parts.empty()) return refuse(FileTrust::NotRegular, "/");

    std::vector<Folder> stack;
    if (!openRoot(stack)) return refuse(FileTrust::Missing, "/");
    int links = 0;
    while (!parts.empty()) {
        const std::string name = parts.front();
        parts.pop_front();
        Folder& here = stack.back();
        // Popping returns to the folder walked through; at the root '..' stays at the root.
        if (name == "..") {
            if (stack.size() > 1) stack.pop_back();
            continue;
        }
        const std::string where = joined(here.path, name);
        // Whoever may change the folder may change what it holds.
        if (!ownedByUs(here.st)) return refuse(FileTrust::OtherOwner, here.path);
        struct stat entry {};
        // AT_SYMLINK_NOFOLLOW reports on the entry itself, so a link is seen as a link and not as
        // its target.
        if (::fstatat(here.fd.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return refuse(FileTrust::Missing, where);
        const bool last = parts.empty();
        if (othersMayWrite(here.st)) {
            // A shared folder with the sticky bit keeps each entry its
            // owner's; the key's own folder is never shared.
            const bool sticky = (here.st.st_mode & S_ISVTX) != 0;
            // In a folder writable by group or others, the walk goes on only when the sticky bit
            // is set, and never when the entry is the final file. A link as the last component may
            // still pass when it is ours, so /tmp/key pointing at a key under the home folder
            // passes when the link belongs to this user.
            if (!sticky || (last && !S_ISLNK(entry.st_mode))) return refuse(FileTrust::OthersMayWrite, here.path);
            if (!ownedByUs(entry)) return refuse(FileTrust::OtherOwner, where);
        }
        if (S_ISLNK(entry.st_mode)) {
            if (!ownedByUs(entry)) return refuse(FileTrust::OtherOwner, where);
            if (++links > kMaxLinks) return refuse(FileTrust::TooManyLinks, path);
            // A result that fills the PATH_MAX buffer may be cut short, so it is refused, as is an
            // empty one.
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(here.fd.get(), name.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return refuse(FileTrust::Missing, where);
            target.resize(static_cast<std::size_t>(n));
            // The target's components go before the remaining ones. A relative target resolves
            // against here, which is still the top of the stack.
            splitInto(target, parts, true);
            if (target[0] == '/' && !openRoot(stack)) return refuse(FileTrust::Missing, "/");
            // A target with no components left, such as '/' or '.', leaves nothing to walk and
            // names no file.
            if (parts.empty()) return refuse(FileTrust::NotRegular, "/");
            continue;
        }
        if (!last) {
            if (!S_ISDIR(entry.st_mode)) return refuse(FileTrust::Missing, where);
            Folder next;
            // O_NOFOLLOW together with the fstat on the new descriptor makes the next round check
            // the folder actually opened, even if the entry changed after fstatat.
            next.fd = Fd(::openat(here.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (next.fd.get() < 0 || ::fstat(next.fd.get(), &next.st) != 0) return refuse(FileTrust::Missing, where);
            next.path = where;
            stack.push_back(std::move(next));
            continue;
        }
        // The file: opened as it is now, never through a link, never
        // waiting for a writer, and judged by what was opened.
        Fd fd(::openat(here.fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        // ELOOP from O_NOFOLLOW means the entry is a link at this point, although fstatat did not
        // report one.
        if (fd.get() < 0) return refuse(errno == ELOOP ? FileTrust::NotRegular : FileTrust::Missing, where);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return refuse(FileTrust::Missing, where);
        if (!S_ISREG(st.st_mode)) return refuse(FileTrust::NotRegular, where);
        if (!ownedByUs(st)) return refuse(FileTrust::OtherOwner, where);
        if (othersMayWrite(st)) return refuse(FileTrust::OthersMayWrite, where);
        TrustedRead read;
        read.where = where;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            // EINTR and EAGAIN (possible with O_NONBLOCK) are retried.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) return refuse(FileTrust::Missing, where);
            if (n == 0) break;
            // Checked before appending, so exactly limit bytes pass and limit+1 give TooLarge.
            if (read.bytes.size() + static_cast<std::size_t>(n) > limit) return refuse(FileTrust::TooLarge, where);
            read.bytes.append(buffer, static_cast<std::size_t>(n));
        }
        read.verdict = FileTrust::Trusted;
        return read;
    }
    // Reached only when the components run out on a '..', as in '/tmp/..', so the last thing named
    // is a folder.
    return refuse(FileTrust::NotRegular, stack.back().path);
}
