/*
 * Turns a command line into the absolute folder to hand over, and checks a folder received from
 * elsewhere. Both functions end in a std::filesystem existence check. Any failure gives "" or
 * false rather than an error. WithoutTrailingSlash brings the normalized text and the raw absolute
 * text to one form so the two can be compared.
 */
#include "platform/win/HandOffFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Stops at length 1, so "/" stays as it is and "//" becomes "/".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string InstanceFolderFromArgs(const std::vector<std::string>& args) {
    std::string joined;
    const auto marker = std::find(args.begin(), args.end(), std::string("--"));
    if (marker != args.end()) {
        // Only the first "--" counts: {"x","--","/a b"} gives "/a b", while {"--"} or
        // {"--","a","b"} give "".
        if (args.end() - marker != 2) return std::string();
        joined = *(marker + 1);
    } else {
        // {"/my","docs"} becomes "/my docs".
        for (std::size_t i = 0; i < args.size(); ++i) joined += (i == 0 ? "" : " ") + args[i];
    }
    if (joined.empty() || joined.find('\0') != std::string::npos) return std::string();

    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(joined), ec);
    // is_directory follows links; an error in either call also gives "".
    if (ec || !fs::is_directory(absolute, ec)) return std::string();
    const std::string normal = WithoutTrailingSlash(absolute.lexically_normal().string());
    // "a/../b" read by the file system goes through whatever "a" links to;
    // the plain text must still name that very folder.
    if (normal != WithoutTrailingSlash(absolute.string())) {
        // The trailing ec check catches an equivalent() that failed rather than answered false.
        if (!fs::is_directory(fs::path(normal), ec) || !fs::equivalent(absolute, fs::path(normal), ec) || ec)
            return std::string();
    }
    return normal;
}

bool IsAcceptableHandedFolder(const std::string& folderUtf8) {
    if (folderUtf8.empty() || folderUtf8.front() != '/' || folderUtf8.find('\0') != std::string::npos)
        return false;
    const fs::path path(folderUtf8);
    // Checks each component, so "/a/./b" and "/a/../b" are refused; a trailing "/" adds an empty
    // component, which passes.
    for (const fs::path& part : path)
        if (part == "." || part == "..") return false;
    std::error_code ec;
    return fs::is_directory(path, ec);
}
