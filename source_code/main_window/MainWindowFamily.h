// The main window's family: the main window with its bar and devices tree.
// The shell makes it once with the window context; its windows reach their
// hosts through it.
#pragma once

#include "helper/WindowLinks/WindowContext.h"

class MainWindowFamily final : public WindowFamily<MainWindowFamily> {
public:
    using WindowFamily::WindowFamily;
};
