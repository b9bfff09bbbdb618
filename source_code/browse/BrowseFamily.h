// The browse views' family: the device-root view, the folder/label pane and the file pane.
// The shell makes it once with the window context; its windows reach their
// hosts through it.
#pragma once

#include "helper/WindowLinks/WindowContext.h"

class BrowseFamily final : public WindowFamily<BrowseFamily> {
public:
    using WindowFamily::WindowFamily;
};
