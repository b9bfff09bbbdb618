// The save window's family: the save-to-device window and its destination
// tree. The shell makes it once with the window context; its windows reach
// their hosts through it.
#pragma once

#include "window_links/WindowContext.h"

class SaveFamily final : public WindowFamily<SaveFamily> {
public:
    using WindowFamily::WindowFamily;
};
