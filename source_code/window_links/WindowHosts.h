// The hosts a window reaches the families placed above it through: abstract
// operations, implemented by the family that owns them and handed to the
// windows below in the WindowContext (WindowContext.h). A window never
// names the class behind a host; "find implementations" on an operation
// lands on the one window family that carries it out.
#pragma once

#include "window_links/BrowsePane.h"
#include "platform/ui/UIDefs.h"
#include "ui/base/ConfirmHosts.h"

#include <json/value.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

struct BrowseLocation;

// One selected transfer row as the transfer list passes it to its menu.
struct TaskMenuRow {
    int64_t fileId = -1;
    int32_t kind = 0;    // 1 upload, 2 download, 5 backup file
    int32_t status = 0;  // TransferStatus
};

// One breadcrumb node that did not fit the location bar: the name its
// button shows and the node itself, handed back to `onNodeClick`.
struct NavigatorMenuNode {
    std::wstring name;
    void* node = nullptr;
};

// The main window and its devices tree, and the navigator and browse views
// it holds, as the windows below ask them (UI thread). The main window's
// family (main_window/MainWindowFamily) implements it.
class MainWindowHost {
public:
    // The existing main window's handle (null when there is none).
    virtual HWND handle() = 0;
    // The home page (the main window is made when there is none).
    virtual void showHomePage() = 0;
    // The folder/label and file panes side by side; `makeWindow` false:
    // only when the main window exists.
    virtual void showLabelFilePanel(bool makeWindow) = 0;
    // The single pane of a device's root (only when the main window exists).
    virtual void showSingleBrowse() = 0;
    // Enables or disables the existing main window and brings it up.
    virtual void activate(bool enabled) = 0;
    // Shows the existing main window (maximised when it was) and brings it
    // to the front.
    virtual void showMainWindow() = 0;
    // Screen point of the user badge's top-left: the main window's screen
    // left and top plus the badge's place in it. False while there is no
    // main window.
    virtual bool userControlOrigin(POINT& origin) = 0;
    // The devices tree: a device's row selected (and expanded), a row's
    // connected look, the root row selected and expanded.
    virtual void selectDevice(const std::string& deviceId, bool expand) = 0;
    virtual void setDeviceOnline(const std::string& deviceId, bool online) = 0;
    virtual void selectTreeRoot() = 0;
    // Lists a device's root in the folder/label pane and the file pane.
    virtual void postDeviceRootListings(const std::string& deviceId) = 0;

    // The navigator: where the user is (the home page before anything was
    // opened) and the label ids of its breadcrumb, the root first.
    virtual BrowseLocation currentLocation() = 0;
    virtual std::vector<std::string> currentLabelChain() = 0;
    // The navigator's loading look while a place is being opened.
    virtual void showLoadingLook() = 0;
    // The navigator's current place opened again (after a mode change).
    virtual void goToCurrent() = 0;
    // A device's root becomes the navigator's place (a card opened).
    virtual void pushDeviceRoot(const std::string& deviceId) = 0;
    // The page offset a pane shows, kept in the navigator's current entry
    // (`filePane` false: the folder/label pane's).
    virtual void keepPageOffset(bool filePane, std::int64_t offset) = 0;

    // The browse view of a kind that the layout shows: the menus arrange
    // the views through it, and act on it when they were opened for no
    // view of that kind.
    virtual BrowsePane* pane(BrowseKind kind) = 0;

protected:
    ~MainWindowHost() = default;
};

// The windows of one device that live above the menus: its backup tasks,
// its remote desktop and its details. The shell implements it
// (shell/ShellDeviceWindows).
class DeviceWindowsHost {
public:
    // The device's backup tasks window (shown for a connected device).
    virtual void showBackupTasks(const std::string& deviceId) = 0;
    // A new remote-desktop window of the device.
    virtual void showRemoteDesktop(const std::string& deviceId) = 0;
    // A new device details window.
    virtual void showDeviceDetails(const std::string& deviceId) = 0;

protected:
    ~DeviceWindowsHost() = default;
};

// The modal dialogs through which the menus ask for local files: the
// upload's pick dialog and the download's folder browser. The menus' family
// implements them with the client's dialogs.
class FilePickers {
public:
    // The files and folders chosen to upload (empty when cancelled);
    // `withHidden` says whether the dialog showed hidden entries, so a
    // picked folder's dot-files go along.
    virtual std::list<std::wstring> pickUploadPaths(bool& withHidden) = 0;
    // The folder a download goes to, empty when cancelled.
    virtual std::wstring pickDownloadFolder() = 0;

protected:
    ~FilePickers() = default;
};

// The context menus the views, the navigator, the device cards and the
// transfer list open, and the view menu's arrangement of the browse views.
// The menus' family (menu/MenuFamily) implements it.
class MenuHost {
public:
    // The file/folder menu of a view: on a blank area, on its selection.
    // The menu acts on `view`, the view it was opened for.
    virtual void showForBlankArea(const std::string& deviceId, const std::wstring& location, bool isFileView,
                                  BrowsePane* view) = 0;
    virtual void showForSelection(const std::string& deviceId, const std::wstring& location,
                                  const std::list<Json::Value>& items, bool isFileView, BrowsePane* view) = 0;
    // The device menu of a home page card.
    virtual void showForHomeDevice(const std::string& deviceId) = 0;
    // The number of unfinished transfers the device menu shows.
    virtual void showTransferCount(const std::string& deviceId, std::int64_t unfinished) = 0;
    // The transfer list's menu: lists 1, 2, 3 and 5, and list 4 (backups).
    virtual void showForTransfers(const std::string& deviceId, int32_t listKind, const std::list<TaskMenuRow>& rows,
                                  int32_t backupId, bool finished) = 0;
    virtual void showForBackups(const std::string& deviceId, const std::list<int32_t>& backupIds) = 0;
    // The breadcrumb nodes that did not fit, at the cursor.
    virtual void popupNavigatorNodes(const std::vector<NavigatorMenuNode>& hiddenNodes,
                                     void (*onNodeClick)(void* node)) = 0;
    // Arranges the views for a place: true for the single pane of a root.
    virtual bool arrangeFor(const BrowseLocation& where) = 0;
    // Whether the side-by-side arrangement is live (the view menu's layout).
    virtual bool sideBySideLayout() = 0;

protected:
    ~MenuHost() = default;
};

// The browse views as the navigator moves them, the main window's
// shortcuts act on them and the confirm box deletes their items (its
// selections are the views' selections; DeleteConfirmHost). The browse
// views' family (browse/BrowseFamily) implements it.
class BrowseHost : public DeleteConfirmHost {
public:
    // Lists a place in the views its arrangement shows: the device-root
    // view for a root, the folder/label pane beside the file pane below it,
    // each waiting for its first page.
    virtual void listPlace(const BrowseLocation& where) = 0;
    // Lists the place shown again (the navigator's refresh, F5).
    virtual void refreshPlace() = 0;

    // The selections: selectedLabels() and selectedFiles() of
    // DeleteConfirmHost.
    // Whether a label of the folder/label pane is a system label by its
    // "type" (strict: 2 to 8 or 31 to 34; otherwise any type above 1).
    virtual bool isSystemLabel(const std::string& labelId, bool strict) = 0;
    // The inline rename of one item of the folder/label pane / file pane.
    virtual void startLabelRename(const std::string& itemId) = 0;
    virtual void startFileRename(const std::string& itemId) = 0;
    // Opens the one selected label or folder exactly as a double click does.
    virtual void openSelectedFolder() = 0;
    // Ctrl+A in the folder/label pane / file pane (nothing in the file pane
    // at a root).
    virtual void selectAllLabels() = 0;
    virtual void selectAllFiles() = 0;

protected:
    ~BrowseHost() = default;
};
