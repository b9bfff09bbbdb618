// The menus' family: the context menus the views, the navigator, the cards
// and the transfer list open, and the view menu's arrangement of the views.
// The shell makes it once with the window context; it is the MenuHost the
// windows below are handed, and the FilePickers of the client's dialogs.
#pragma once

#include "window_links/WindowContext.h"

class MenuFamily final : public WindowFamily<MenuFamily>, public MenuHost, public FilePickers {
public:
    using WindowFamily::WindowFamily;

    void showForBlankArea(const std::string& deviceId, const std::wstring& location, bool isFileView,
                          BrowsePane* view) override;
    void showForSelection(const std::string& deviceId, const std::wstring& location,
                          const std::list<Json::Value>& items, bool isFileView, BrowsePane* view) override;
    void showForHomeDevice(const std::string& deviceId) override;
    void showTransferCount(const std::string& deviceId, std::int64_t unfinished) override;
    void showForTransfers(const std::string& deviceId, int32_t listKind, const std::list<TaskMenuRow>& rows,
                          int32_t backupId, bool finished) override;
    void showForBackups(const std::string& deviceId, const std::list<int32_t>& backupIds) override;
    void popupNavigatorNodes(const std::vector<NavigatorMenuNode>& hiddenNodes,
                             void (*onNodeClick)(void* node)) override;
    bool arrangeFor(const BrowseLocation& where) override;
    bool sideBySideLayout() override;

    std::list<std::wstring> pickUploadPaths(bool& withHidden) override;
    std::wstring pickDownloadFolder() override;
};
