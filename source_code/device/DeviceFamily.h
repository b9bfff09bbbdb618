// The device windows' family: the device details window and the remote
// desktop window of each device. The shell makes it once with the window
// context; its windows reach their hosts through it.
#pragma once

#include "window_links/WindowContext.h"

class DeviceFamily final : public WindowFamily<DeviceFamily> {
public:
    using WindowFamily::WindowFamily;
};
