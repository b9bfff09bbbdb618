// Hosts for tests that put a window family with a fake host in front of the
// shell's: a host that hands every operation to the shell's own, for a
// test to override the few it records or answers, and the shell's context
// with one host replaced.
#pragma once

#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/WindowLinks/WindowContext.h"
#include "support/TestShell.h"

namespace qmtest {

class ForwardingMainWindow : public MainWindowHost {
public:
    explicit ForwardingMainWindow(MainWindowHost& real = windowShell().context().mainWindow) : real(real) {}
    HWND handle() override { return real.handle(); }
    void showHomePage() override { real.showHomePage(); }
    void showLabelFilePanel(bool makeWindow) override { real.showLabelFilePanel(makeWindow); }
    void showSingleBrowse() override { real.showSingleBrowse(); }
    void activate(bool enabled) override { real.activate(enabled); }
    void showMainWindow() override { real.showMainWindow(); }
    bool userControlOrigin(POINT& origin) override { return real.userControlOrigin(origin); }
    void selectDevice(const std::string& deviceId, bool expand) override { real.selectDevice(deviceId, expand); }
    void setDeviceOnline(const std::string& deviceId, bool online) override { real.setDeviceOnline(deviceId, online); }
    void selectTreeRoot() override { real.selectTreeRoot(); }
    void postDeviceRootListings(const std::string& deviceId) override { real.postDeviceRootListings(deviceId); }
    BrowseLocation currentLocation() override { return real.currentLocation(); }
    std::vector<std::string> currentLabelChain() override { return real.currentLabelChain(); }
    void showLoadingLook() override { real.showLoadingLook(); }
    void goToCurrent() override { real.goToCurrent(); }
    void pushDeviceRoot(const std::string& deviceId) override { real.pushDeviceRoot(deviceId); }
    void keepPageOffset(bool filePane, std::int64_t offset) override { real.keepPageOffset(filePane, offset); }
    BrowsePane* pane(BrowseKind kind) override { return real.pane(kind); }

    MainWindowHost& real;
};

// The shell's context with the main window host replaced.
inline WindowContext shellContextWith(MainWindowHost& mainWindow)
{
    const WindowContext& c = windowShell().context();
    return {c.engine, c.store, c.dispatcher, mainWindow, c.browse, c.menus};
}

// A family of kind F made in front of the shell's with a context of the
// test's own, for as long as it lives.
template <typename F>
class FamilyInFront {
public:
    explicit FamilyInFront(const WindowContext& context) : context_(context), family_(context_) {}

private:
    WindowContext context_;
    F family_;
};

}  // namespace qmtest
