// The backup windows' family: the backup tasks window of a device, the
// backup settings window and its destination picker. The shell makes it
// once with the window context; its windows reach their hosts through it.
#pragma once

#include "window_links/WindowContext.h"

class BackupFamily final : public WindowFamily<BackupFamily> {
public:
    using WindowFamily::WindowFamily;
};
