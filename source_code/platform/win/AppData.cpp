#include "platform/win/AppData.h"

#include "platform/win/TextUtf8.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return (v != nullptr) ? std::string(v) : std::string();
}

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
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    if (errno == EEXIST) {
        std::error_code ec;
        return fs::is_directory(folder, ec);
    }
    return false;
}

bool EnsureAppDataRoot() {
    fs::path root = GetAppDataRoot();
    std::error_code ec;
    if (fs::is_directory(root, ec)) return true;
    if (root.has_parent_path()) {
        fs::create_directories(root.parent_path(), ec);
    }
    return CreatePrivateFolder(root);
}

fs::path GetExecutablePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::path();
    return p;
}
