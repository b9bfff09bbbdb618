// The home page's family: the page of device cards.
// The shell makes it once with the window context; its windows reach their
// hosts through it.
#pragma once

#include "window_links/WindowContext.h"

class HomeFamily final : public WindowFamily<HomeFamily> {
public:
    using WindowFamily::WindowFamily;
};
