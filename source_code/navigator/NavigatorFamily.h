// The navigator's family: the location bar and its history.
// The shell makes it once with the window context; its windows reach their
// hosts through it.
#pragma once

#include "window_links/WindowContext.h"

class NavigatorFamily final : public WindowFamily<NavigatorFamily> {
public:
    using WindowFamily::WindowFamily;
};
