// The hosts a window reaches the families placed above it through: abstract
// operations, implemented by the family that owns them and handed to the
// windows below in the WindowContext (WindowContext.h). A window never
// names the class behind a host; "find implementations" on an operation
// lands on the one window family that carries it out.
#pragma once

#include "helper/WindowLinks/BrowsePane.h"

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

// The browse views as the navigator moves them. The browse views' family
// (browse/BrowseFamily) implements it.
class BrowseHost {
public:
    // Lists a place in the views its arrangement shows: the device-root
    // view for a root, the folder/label pane beside the file pane below it,
    // each waiting for its first page.
    virtual void listPlace(const BrowseLocation& where) = 0;
    // Lists the place shown again (the navigator's refresh, F5).
    virtual void refreshPlace() = 0;

protected:
    ~BrowseHost() = default;
};
