#pragma once
// The folder where tests save screenshots and the pictures they draw, for
// people to look at: QM_SCREENSHOT_DIR when set, otherwise "screenshots"
// under the build folder. `sub` names a folder inside it; made when missing.

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string ScreenshotDir(const std::string& sub = std::string()) {
    const char* given = std::getenv("QM_SCREENSHOT_DIR");
    std::filesystem::path dir = given != nullptr && *given != '\0'
                                    ? std::filesystem::path(given)
                                    : std::filesystem::path(QM_BINARY_DIR) / "screenshots";
    if (!sub.empty()) dir /= sub;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}
