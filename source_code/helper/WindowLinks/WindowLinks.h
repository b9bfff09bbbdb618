// The calls a window makes to the windows placed above it: the main window
// and its devices tree, the browse views' listing of a place, and the
// context menus the views, the navigator, the device cards and the transfer
// list open. Each family above fills its own slots at start-up (the shell
// asks it to); an empty slot does nothing, and a query answers with what
// the client shows before any window is made.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <list>
#include <string>
#include <utility>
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

// The main window and its devices tree.
struct MainWindowLinks {
    // The existing main window's handle (null when there is none).
    void* (*handle)() = nullptr;
    // The home page (the main window is made when there is none).
    void (*showHomePage)() = nullptr;
    // The folder/label and file panes side by side; `makeWindow` false:
    // only when the main window exists.
    void (*showLabelFilePanel)(bool makeWindow) = nullptr;
    // The single pane of a device's root (only when the main window exists).
    void (*showSingleBrowse)() = nullptr;
    // Enables or disables the existing main window and brings it up.
    void (*activate)(bool enabled) = nullptr;
    // The devices tree: a device's row selected (and expanded), a row's
    // connected look, the root row selected and expanded.
    void (*selectDevice)(const std::string& deviceId, bool expand) = nullptr;
    void (*setDeviceOnline)(const std::string& deviceId, bool online) = nullptr;
    void (*selectTreeRoot)() = nullptr;
    // Lists a device's root in the folder/label pane and the file pane.
    void (*postDeviceRootListings)(const std::string& deviceId) = nullptr;
};
void SetMainWindowLinks(const MainWindowLinks& links);
const MainWindowLinks& GetMainWindowLinks();

// The browse views as the navigator moves them.
struct BrowseLinks {
    // Lists a place in the views its arrangement shows.
    void (*listPlace)(const BrowseLocation& where) = nullptr;
    // Lists the navigator's current place again.
    void (*refreshPlace)() = nullptr;
};
void SetBrowseLinks(const BrowseLinks& links);
const BrowseLinks& GetBrowseLinks();

// The context menus and the view menu's arrangement.
struct MenuLinks {
    // The file/folder menu of a view: on a blank area, on its selection.
    void (*showForBlankArea)(const std::string& deviceId, const std::wstring& location, bool isFileView) = nullptr;
    void (*showForSelection)(const std::string& deviceId, const std::wstring& location,
                             const std::list<Json::Value>& items, bool isFileView) = nullptr;
    // The device menu of a home page card.
    void (*showForHomeDevice)(const std::string& deviceId) = nullptr;
    // The number of unfinished transfers the device menu shows.
    void (*showTransferCount)(const std::string& deviceId, std::int64_t unfinished) = nullptr;
    // The transfer list's menu: lists 1, 2, 3 and 5, and list 4 (backups).
    void (*showForTransfers)(const std::string& deviceId, int32_t listKind, const std::list<TaskMenuRow>& rows,
                             int32_t backupId, bool finished) = nullptr;
    void (*showForBackups)(const std::string& deviceId, const std::list<int32_t>& backupIds) = nullptr;
    // The breadcrumb nodes that did not fit, at the cursor.
    void (*popupNavigatorNodes)(const std::vector<NavigatorMenuNode>& hiddenNodes,
                                void (*onNodeClick)(void* node)) = nullptr;
    // Arranges the views for a place: true for the single pane of a root.
    bool (*arrangeFor)(const BrowseLocation& where) = nullptr;
    // Whether the side-by-side arrangement is live (the view menu's layout;
    // live until the menu says otherwise).
    bool (*sideBySideLayout)() = nullptr;
};
void SetMenuLinks(const MenuLinks& links);
const MenuLinks& GetMenuLinks();

// Calls a slot when it is filled.
template <typename... P, typename... A>
void CallLink(void (*slot)(P...), A&&... args)
{
    if (slot) slot(std::forward<A>(args)...);
}
