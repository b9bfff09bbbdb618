// The transfer list's family: the transfer list of all devices and of each.
// The shell makes it once with the window context; its windows reach their
// hosts through it.
#pragma once

#include "window_links/WindowContext.h"

class TaskFamily final : public WindowFamily<TaskFamily> {
public:
    using WindowFamily::WindowFamily;
};
