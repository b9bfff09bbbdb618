// The main window's family: the main window with its bar, devices tree and
// navigator. The shell makes it once with the window context; its windows
// reach their hosts through it, and it is the MainWindowHost the windows
// below are handed.
#pragma once

#include "window_links/WindowContext.h"

class MainWindowFamily final : public WindowFamily<MainWindowFamily>, public MainWindowHost {
public:
    using WindowFamily::WindowFamily;

    HWND handle() override;
    void showHomePage() override;
    void showLabelFilePanel(bool makeWindow) override;
    void showSingleBrowse() override;
    void activate(bool enabled) override;
    void showMainWindow() override;
    bool userControlOrigin(POINT& origin) override;
    void selectDevice(const std::string& deviceId, bool expand) override;
    void setDeviceOnline(const std::string& deviceId, bool online) override;
    void selectTreeRoot() override;
    void postDeviceRootListings(const std::string& deviceId) override;
    BrowseLocation currentLocation() override;
    std::vector<std::string> currentLabelChain() override;
    void showLoadingLook() override;
    void goToCurrent() override;
    void pushDeviceRoot(const std::string& deviceId) override;
    void keepPageOffset(bool filePane, std::int64_t offset) override;
    BrowsePane* pane(BrowseKind kind) override;
};
