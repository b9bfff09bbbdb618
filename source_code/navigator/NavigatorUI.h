// NavigatorUI: the location bar above the content area. It keeps the
// browsing history (home first), offers back, forward, refresh and home,
// shows the current place as breadcrumb nodes (the oldest ones go behind
// the overflow button when the bar is too narrow) and answers where the
// user is now.
#pragma once

#include "engine/FileServiceRecords.h"
#include "platform/ui/UIContainer.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class CommonButton;

struct NavigatorHistoryEntry {
    std::int32_t kind = 0;
    BrowseLocation location;
};

class NavigatorUI : public CContainerUI {
public:
    static NavigatorUI* getInstance();

    BrowseLocation getCurrentLocation() const;
    // The label ids of the breadcrumb, the root first and the current place
    // last, when the breadcrumb is the current place's; else empty.
    std::vector<std::string> currentLabelChain() const;
    bool pushLabelLocation(const std::string& deviceId, const std::string& parentLabelId,
                           const std::string& labelId, const std::wstring& name);
    bool pushPathLocation(const std::string& deviceId, const std::wstring& parentPath, const std::wstring& path,
                          const std::wstring& name);
    // A device's root becomes the current place (a hardware device's label
    // "0", a PC-hosted device's empty path).
    void pushDeviceRoot(const std::string& deviceId);
    // The page offset a pane shows, kept in the current entry (`filePane`
    // false: the folder/label pane's); nothing without a current entry.
    void keepPageOffset(bool filePane, std::int64_t offset);
    void setPathNodes(const std::vector<BrowseLocation>& nodes);
    void goToCurrent();
    void navigateLabel(const BrowseLocation& location);
    void navigatePath(const BrowseLocation& location);
    void appendHistoryLabel(const std::string& deviceId, const std::string& parentLabelId, const std::string& labelId,
                            std::int64_t labelOffset, std::int64_t fileOffset, const std::wstring& name);
    void appendHistoryPath(const std::string& deviceId, const std::wstring& parentPath, const std::wstring& path,
                           std::int64_t labelOffset, std::int64_t fileOffset, const std::wstring& name);
    void goBack();
    void goForward();
    void refresh();
    void onRootClick();
    void onNodeClick(CommonButton* node);
    // The overflow button: the nodes that did not fit, in a menu.
    void showNodeMenu();
    // The nodes of the last rebuild that the bar does not show, oldest first.
    std::vector<CommonButton*> hiddenNodes() const;
    // Overflow hidden, path area emptied, loading indicator shown.
    void showLoadingLook();

    CommonButton* backButton = nullptr;
    CommonButton* forwardButton = nullptr;
    CommonButton* refreshButton = nullptr;
    CommonButton* homeButton = nullptr;
    CContainerUI* loading = nullptr;
    CommonButton* overflowButton = nullptr;
    CHorizontalLayoutUI* pathArea = nullptr;
    std::map<CommonButton*, BrowseLocation> nodeLocations;
    std::list<CommonButton*> nodeList;
    std::vector<NavigatorHistoryEntry> history;
    std::int32_t currentIndex = 0;

    // Bar height by DPI index 1..9 (54 for any other index).
    static int barHeight(int dpiIndex);

private:
    NavigatorUI();
    void updateButtons();
    // Appends the place after the current entry (dropping those forward of
    // it), unless the current entry is that place.
    void pushHistory(const BrowseLocation& place, bool sameAsCurrent);
    // Destroys every node of the last rebuild, shown or not.
    void clearNodes();
    void postNavigate(const NavigateRequest& request);
};
