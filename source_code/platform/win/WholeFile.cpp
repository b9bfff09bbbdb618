/*
 * Reads a file into a string through an ifstream, and writes one by creating a fresh temporary
 * file beside it, then writing, chmod-ing and syncing it before renaming it over the target.
 */
#include "platform/win/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

bool ReadWholeFile(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return !in.bad();
}

bool WriteFileIfChanged(const fs::path& file, const std::string& text, mode_t mode) {
    struct stat st {};
    std::string now;
    // Nothing is written when both the mode and the bytes already match.
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 07777) == mode && ReadWholeFile(file, now) && now == text)
        return true;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path tmp = file;
    // The pid suffix keeps two processes from sharing a temporary name. A leftover with this pid
    // is unlinked first, so O_EXCL with O_NOFOLLOW gets a new file and never follows a link.
    tmp += ".tmp" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fchmod(fd, mode) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), file.c_str()) == 0;
    // On any failure the temporary file is removed, and the target stays as it was.
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}
