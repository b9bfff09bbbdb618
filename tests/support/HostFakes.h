// Hosts for tests that put a window family with a fake host in front of the
// shell's: a host that hands every operation to the shell's own, for a
// test to override the few it records or answers, and the shell's context
// with one host replaced.
#pragma once

#include "engine/Clipboard.h"
#include "engine/FileServiceRecords.h"
#include "window_links/WindowContext.h"
#include "support/TestShell.h"

#include <list>
#include <set>
#include <string>
#include <vector>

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

// The browse views as the main window's shortcuts see them: the selections
// the test sets (empty arrays at first) and what the shortcuts asked of the
// views, recorded; a place listed goes to the shell's views.
class ScriptedBrowse final : public BrowseHost {
public:
    void listPlace(const BrowseLocation& where) override { windowShell().context().browse.listPlace(where); }
    void refreshPlace() override { ++refreshed; }
    Json::Value selectedLabels() override { return labels; }
    Json::Value selectedFiles() override { return files; }
    bool isSystemLabel(const std::string& labelId, bool) override { return systemLabels.count(labelId) > 0; }
    void startLabelRename(const std::string& itemId) override { renamed.push_back("label " + itemId); }
    void startFileRename(const std::string& itemId) override { renamed.push_back("file " + itemId); }
    void openSelectedFolder() override { ++opened; }
    void selectAllLabels() override { selectedAll.push_back("labels"); }
    void selectAllFiles() override { selectedAll.push_back("files"); }
    // The confirm box deletes the scripted selections through the shell's
    // views.
    HWND confirmOwner() override { return windowShell().context().browse.confirmOwner(); }
    UiLocation shownPlace() override { return windowShell().context().browse.shownPlace(); }
    void showLabelPaneWaiting() override { windowShell().context().browse.showLabelPaneWaiting(); }
    void showFilePaneWaiting() override { windowShell().context().browse.showFilePaneWaiting(); }
    void removeFiles(const RemoveFileRequest& request) override { windowShell().context().browse.removeFiles(request); }

    // Nothing selected (what a test set before is forgotten).
    void clear()
    {
        labels = files = Json::Value(Json::arrayValue);
        systemLabels.clear();
    }

    Json::Value labels{Json::arrayValue};
    Json::Value files{Json::arrayValue};
    std::set<std::string> systemLabels;
    std::vector<std::string> renamed;
    std::vector<std::string> selectedAll;
    int refreshed = 0;
    int opened = 0;
};

// The dialogs of the menus answered by the test: the paths a pick returns
// (empty: cancelled) and the download folder (empty: cancelled).
class ScriptedPickers final : public FilePickers {
public:
    std::list<std::wstring> pickUploadPaths(bool& withHidden) override
    {
        withHidden = false;
        return uploadPaths;
    }
    std::wstring pickDownloadFolder() override { return downloadFolder; }
    std::list<std::wstring> uploadPaths;
    std::wstring downloadFolder;
};

// The device windows the menus open, recorded instead of made.
class RecordingDeviceWindows final : public DeviceWindowsHost {
public:
    void showBackupTasks(const std::string& deviceId) override { backupTasks.push_back(deviceId); }
    void showRemoteDesktop(const std::string& deviceId) override { remoteDesktops.push_back(deviceId); }
    void showDeviceDetails(const std::string& deviceId) override { deviceDetails.push_back(deviceId); }
    std::vector<std::string> backupTasks, remoteDesktops, deviceDetails;
};

// The hosts a test puts in place of the shell's (null: the shell's).
struct HostsInstead {
    MainWindowHost* mainWindow = nullptr;
    BrowseHost* browse = nullptr;
    DeviceWindowsHost* deviceWindows = nullptr;
    DeviceCardHost* deviceCards = nullptr;
    FilePickers* pickers = nullptr;
    SystemClipboard* clipboard = nullptr;
};

// The shell's context with the hosts given in place of its own.
inline WindowContext shellContextWith(const HostsInstead& instead)
{
    const WindowContext& c = windowShell().context();
    return {c.engine,
            c.store,
            c.dispatcher,
            instead.mainWindow ? *instead.mainWindow : c.mainWindow,
            instead.browse ? *instead.browse : c.browse,
            c.menus,
            instead.deviceWindows ? *instead.deviceWindows : c.deviceWindows,
            instead.deviceCards ? *instead.deviceCards : c.deviceCards,
            instead.pickers ? *instead.pickers : c.pickers,
            instead.clipboard ? *instead.clipboard : c.clipboard};
}
inline WindowContext shellContextWith(MainWindowHost& mainWindow) { return shellContextWith({.mainWindow = &mainWindow}); }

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
