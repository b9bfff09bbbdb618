/*
 * Answers the window context's MenuHost and FilePickers calls by forwarding each one unchanged to
 * the menu singleton that serves it. FileFolderMenuUI takes browse views, device cards and
 * transfer counts, TaskMenuUI takes transfer and backup lists, NavigatorNodeMenu takes hidden
 * navigator nodes, and ViewMenuUI takes the arrangement. The file pickers go to the dialog helpers
 * of the file menu actions. No state is kept here.
 */
#include "menu/MenuFamily.h"

#include "menu/AccountMenus.h"
#include "menu/FileFolderActionsShared.h"
#include "menu/FileFolderMenuUI.h"
#include "menu/SortViewMenus.h"
#include "menu/TaskMenuUI.h"

void MenuFamily::showForBlankArea(const std::string& deviceId, const std::wstring& location, bool isFileView,
                                  BrowsePane* view)
{
    FileFolderMenuUI::getInstance()->showForBlankArea(deviceId, location, isFileView, view);
}

void MenuFamily::showForSelection(const std::string& deviceId, const std::wstring& location,
                                  const std::list<Json::Value>& items, bool isFileView, BrowsePane* view)
{
    FileFolderMenuUI::getInstance()->showForSelection(deviceId, location, items, isFileView, view);
}

void MenuFamily::showForHomeDevice(const std::string& deviceId)
{
    FileFolderMenuUI::getInstance()->showForHomeDevice(deviceId);
}

void MenuFamily::showTransferCount(const std::string& deviceId, std::int64_t unfinished)
{
    FileFolderMenuUI::getInstance()->showTransferCount(deviceId, unfinished);
}

void MenuFamily::showForTransfers(const std::string& deviceId, int32_t listKind, const std::list<TaskMenuRow>& rows,
                                  int32_t backupId, bool finished)
{
    TaskMenuUI::getInstance()->showForTransfers(deviceId, listKind, rows, backupId, finished);
}

void MenuFamily::showForBackups(const std::string& deviceId, const std::list<int32_t>& backupIds)
{
    TaskMenuUI::getInstance()->showForBackups(deviceId, backupIds);
}

void MenuFamily::popupNavigatorNodes(const std::vector<NavigatorMenuNode>& hiddenNodes,
                                     void (*onNodeClick)(void* node))
{
    NavigatorNodeMenu::getInstance()->popup(hiddenNodes, onNodeClick);
}

// The result is ViewMenuUI's: true when the place is a device root and only the device-root view
// is shown.
bool MenuFamily::arrangeFor(const BrowseLocation& where) { return ViewMenuUI::arrangeFor(where); }

// Side by side exactly when the view menu's layout byte is 1, the value ViewMenuUI's constructor
// sets.
bool MenuFamily::sideBySideLayout() { return ViewMenuUI::getInstance()->layoutByte == 1; }

// withHidden is passed by reference straight to the dialog helper, so the caller reads whatever
// the helper leaves in it.
std::list<std::wstring> MenuFamily::pickUploadPaths(bool& withHidden)
{
    return filemenu_actions::detail::pickUploadWithDialog(withHidden);
}

// The download folder comes from the same dialog helpers as the upload pick.
std::wstring MenuFamily::pickDownloadFolder() { return filemenu_actions::detail::pickDownloadFolderWithDialog(); }
