// The family of the upgrade window. The shell makes it once with the window context;
// its window reaches the engine and the store through it.
#pragma once

#include "window_links/WindowContext.h"

class UpgradeFamily final : public WindowFamily<UpgradeFamily> {
public:
    using WindowFamily::WindowFamily;
};
