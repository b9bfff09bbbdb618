// The family of the details window. The shell makes it once with the window context;
// its window reaches the engine and the store through it.
#pragma once

#include "window_links/WindowContext.h"

class DetailFamily final : public WindowFamily<DetailFamily> {
public:
    using WindowFamily::WindowFamily;
};
