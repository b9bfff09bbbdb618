// The browse views' family: the device-root view, the folder/label pane and
// the file pane. The shell makes it once with the window context; its views
// reach their hosts through it, and it is the BrowseHost the navigator and
// the main window are handed.
#pragma once

#include "helper/WindowLinks/WindowContext.h"

class BrowseFamily final : public WindowFamily<BrowseFamily>, public BrowseHost {
public:
    using WindowFamily::WindowFamily;

    void listPlace(const BrowseLocation& where) override;
    void refreshPlace() override;
};
