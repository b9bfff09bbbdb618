// The resolution an end-to-end road runs at, and where its pictures go.
#pragma once

#include "support/ScreenshotDir.h"

#include <cstdlib>
#include <string>

namespace e2e {

// DPI index 1, or index 4 with QM_SHOT_DPI=192.
inline int RoadDpi()
{
    const char* given = std::getenv("QM_SHOT_DPI");
    return given && std::string(given) == "192" ? 192 : 96;
}

// A picture's path: its name and the DPI index of the road.
inline std::string RoadShotPath(int dpi, const std::string& name)
{
    return ScreenshotDir("e2e") + "/" + name + (dpi == 192 ? "_dpi4.png" : "_dpi1.png");
}

}  // namespace e2e
