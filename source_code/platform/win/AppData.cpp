/*
 * Resolves the per-user data and config folders from environment variables with fixed fallbacks,
 * and creates folders and files whose modes the code sets itself, whatever the umask. Each path
 * getter reads the environment again at every call. CreatePrivateFolders, EnsureAppDataRoot and
 * OpenPrivateFile build on mkdir, chmod and open with explicit modes, while MakeAppDataPrivate
 * tightens the modes of what already exists.
 */
#include "platform/win/AppData.h"

#include "platform/win/TextUtf8.h"

#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// An unset variable and one set to nothing both give an empty string, so callers treat the two
// alike.
std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return (v != nullptr) ? std::string(v) : std::string();
}

// HOME comes first, then the password entry of the real user id; /tmp is used only when both fail,
// so the result is never empty.
fs::path homeDir() {
    std::string home = envOr("HOME");
    if (!home.empty()) return fs::path(home);
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr)
        return fs::path(result->pw_dir);
    return fs::path("/tmp");
}

}  // namespace

fs::path GetXdgDataHome() {
    std::string v = envOr("XDG_DATA_HOME");
    // A relative value is ignored: XDG_DATA_HOME=data falls back to $HOME/.local/share.
    if (!v.empty() && v[0] == '/') return fs::path(v);
    return homeDir() / ".local" / "share";
}

fs::path GetXdgConfigHome() {
    std::string v = envOr("XDG_CONFIG_HOME");
    if (!v.empty() && v[0] == '/') return fs::path(v);
    return homeDir() / ".config";
}

fs::path GetAppDataRoot() {
    std::string own = envOr("QUILLMERE_HOME");
    if (!own.empty()) return fs::path(own);
    return GetXdgDataHome() / "QuillMere";
}

std::wstring GetAppDataFolder() {
    return qm_platform::utf8ToWide(GetAppDataRoot().string());
}

bool CreatePrivateFolder(const fs::path& folder) {
    // chmod after mkdir: the umask may have taken bits of 0700 away.
    if (::mkdir(folder.c_str(), 0700) == 0) {
        ::chmod(folder.c_str(), 0700);
        return true;
    }
    // EEXIST counts as success only for a folder, so an existing regular file of that name gives
    // false; the mode of an existing folder is left as it is.
    if (errno == EEXIST) {
        std::error_code ec;
        return fs::is_directory(folder, ec);
    }
    return false;
}

bool CreatePrivateFolders(const fs::path& folder) {
    std::error_code ec;
    // Recurses from the deepest missing level upward: for a/b/c with only a present, b is created
    // and then c, each with 0700.
    if (fs::is_directory(folder, ec)) return true;
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !CreatePrivateFolders(parent)) return false;
    return CreatePrivateFolder(folder);
}

void MakeAppDataPrivate(const fs::path& root) {
    struct stat st {};
    // lstat, so a root that is a symbolic link is neither changed nor walked.
    if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if ((st.st_mode & 07777) != 0700) ::chmod(root.c_str(), 0700);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (::lstat(p.c_str(), &st) != 0) continue;
        // Links, sockets and other kinds get 0 and are skipped; the iterator does not descend into
        // folder links by default.
        const mode_t wanted = S_ISDIR(st.st_mode) ? 0700 : S_ISREG(st.st_mode) ? 0600 : 0;
        if (wanted != 0 && (st.st_mode & 07777) != wanted) ::chmod(p.c_str(), wanted);
    }
}

std::FILE* OpenPrivateFile(const std::string& path) {
    // O_TRUNC empties an existing file, and the mode argument of open applies only to a newly
    // created file, so fchmod below sets 0600 on an old file too.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    if (::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

bool EnsureAppDataRoot() {
    fs::path root = GetAppDataRoot();
    std::error_code ec;
    if (fs::is_directory(root, ec)) return true;
    // The parents get default modes; only the last level is made 0700.
    if (root.has_parent_path()) {
        fs::create_directories(root.parent_path(), ec);
    }
    return CreatePrivateFolder(root);
}

fs::path GetExecutablePath() {
    std::error_code ec;
    // Reads the link /proc keeps for the running process; any error gives an empty path.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::path();
    return p;
}
