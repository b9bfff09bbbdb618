/*
 * Fills the MenuLinks table of the window links with plain function pointers that forward to the
 * menu singletons, as MenuFamily does through virtual calls, though without the file pickers. The
 * forwarders sit in an unnamed namespace, so only their addresses leave this file.
 */
#include "menu/MenuLinks.h"

#include "helper/WindowLinks/WindowLinks.h"
#include "menu/AccountMenus.h"
#include "menu/FileFolderMenuUI.h"
#include "menu/SortViewMenus.h"
#include "menu/TaskMenuUI.h"

namespace {

void showForBlankArea(const std::string& deviceId, const std::wstring& location, bool isFileView, BrowsePane* view)
{
    FileFolderMenuUI::getInstance()->showForBlankArea(deviceId, location, isFileView, view);
}

void showForSelection(const std::string& deviceId, const std::wstring& location, const std::list<Json::Value>& items,
                      bool isFileView, BrowsePane* view)
{
    FileFolderMenuUI::getInstance()->showForSelection(deviceId, location, items, isFileView, view);
}

void showForHomeDevice(const std::string& deviceId) { FileFolderMenuUI::getInstance()->showForHomeDevice(deviceId); }

void showTransferCount(const std::string& deviceId, std::int64_t unfinished)
{
    FileFolderMenuUI::getInstance()->showTransferCount(deviceId, unfinished);
}

void showForTransfers(const std::string& deviceId, int32_t listKind, const std::list<TaskMenuRow>& rows,
                      int32_t backupId, bool finished)
{
    TaskMenuUI::getInstance()->showForTransfers(deviceId, listKind, rows, backupId, finished);
}

void showForBackups(const std::string& deviceId, const std::list<int32_t>& backupIds)
{
    TaskMenuUI::getInstance()->showForBackups(deviceId, backupIds);
}

void popupNavigatorNodes(const std::vector<NavigatorMenuNode>& hiddenNodes, void (*onNodeClick)(void* node))
{
    NavigatorNodeMenu::getInstance()->popup(hiddenNodes, onNodeClick);
}

// Side by side exactly when the view menu's layout byte is 1, as in MenuFamily::sideBySideLayout.
bool sideBySideLayout() { return ViewMenuUI::getInstance()->layoutByte == 1; }

}  // namespace

void InstallMenuLinks()
{
    // The table is filled in a local and passed to SetMenuLinks only after every field here is
    // set.
    MenuLinks links;
    links.showForBlankArea = &showForBlankArea;
    links.showForSelection = &showForSelection;
    links.showForHomeDevice = &showForHomeDevice;
    links.showTransferCount = &showTransferCount;
    links.showForTransfers = &showForTransfers;
    links.showForBackups = &showForBackups;
    links.popupNavigatorNodes = &popupNavigatorNodes;
    // ViewMenuUI::arrangeFor is a static member with the matching shape, so its address goes into
    // the table with no forwarder.
    links.arrangeFor = &ViewMenuUI::arrangeFor;
    links.sideBySideLayout = &sideBySideLayout;
    SetMenuLinks(links);
}
