// The browse views' family: the device-root view, the folder/label pane and
// the file pane. The shell makes it once with the window context; its views
// reach their hosts through it, and it is the BrowseHost the navigator, the
// main window and its shortcuts are handed.
#pragma once

#include "window_links/WindowContext.h"

class BrowseFamily final : public WindowFamily<BrowseFamily>, public BrowseHost {
public:
    using WindowFamily::WindowFamily;

    void listPlace(const BrowseLocation& where) override;
    void refreshPlace() override;
    Json::Value selectedLabels() override;
    Json::Value selectedFiles() override;
    bool isSystemLabel(const std::string& labelId, bool strict) override;
    void startLabelRename(const std::string& itemId) override;
    void startFileRename(const std::string& itemId) override;
    void openSelectedFolder() override;
    void selectAllLabels() override;
    void selectAllFiles() override;
    // The confirm box's delete: over the main window, at the navigator's
    // place, posted to the device's delete queue.
    HWND confirmOwner() override;
    UiLocation shownPlace() override;
    void showLabelPaneWaiting() override;
    void showFilePaneWaiting() override;
    void removeFiles(const RemoveFileRequest& request) override;
};
