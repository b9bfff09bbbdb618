#pragma once
// A private temporary folder for one test, removed afterwards; can point
// QUILLMERE_HOME and the XDG folders at itself.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qmtest {

// Makes a new folder "<prefix>XXXXXX" in the system's temporary folder (TMPDIR
// when set); its path, or an empty string when it could not be made.
inline std::string makeTempDir(const std::string& prefix)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    return ::mkdtemp(tmpl.data()) != nullptr ? tmpl : std::string();
}

}  // namespace qmtest

class TempDir;
namespace qmtest {
// A folder of this process's own for files a test writes and reads back
// (pictures made as input, a paint read back): never the screenshot folder,
// which a second run of the same program (another screen, another DPI) may
// be writing at the same time. `sub` names a folder inside it; made when
// missing. Removed when the program ends.
std::string scratchDir(const std::string& sub = std::string());
}  // namespace qmtest

class TempDir {
public:
    TempDir() : path_(qmtest::makeTempDir("qmtest-")) {}
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string qmtest::scratchDir(const std::string& sub)
{
    static const TempDir dir;
    std::filesystem::path path = dir.path();
    if (!sub.empty()) path /= sub;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return path.string();
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};
