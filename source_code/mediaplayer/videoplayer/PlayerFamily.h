// The family of the media player. The shell makes it once with the window context;
// its window reaches the engine and the store through it.
#pragma once

#include "window_links/WindowContext.h"

class PlayerFamily final : public WindowFamily<PlayerFamily> {
public:
    using WindowFamily::WindowFamily;
};
