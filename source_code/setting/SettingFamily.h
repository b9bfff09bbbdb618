// The family of the settings window. The shell makes it once with the window context;
// its window reaches the engine and the store through it.
#pragma once

#include "window_links/WindowContext.h"

class SettingFamily final : public WindowFamily<SettingFamily> {
public:
    using WindowFamily::WindowFamily;
};
