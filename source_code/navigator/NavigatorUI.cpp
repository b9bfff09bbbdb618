/*
 * Implements the location bar as one instance that builds its own row of back, forward, refresh
 * and home buttons, a loading spinner, an overflow button and a path area. Navigation goes through
 * `history` and `currentIndex`: each move appends or revisits an entry, shows the loading look,
 * posts a navigate request to the engine and asks the browse view to list the place. The
 * breadcrumb comes back through `setPathNodes`, which rebuilds the node buttons, maps each one to
 * its place in `nodeLocations` and keeps them in order in `nodeList`. Every button callback is a
 * captureless lambda, so each one reaches the bar through `getInstance`.
 */
#include "engine/FileServiceRoutes.h"
#include "engine/EngineRoutes.h"
#include "navigator/NavigatorUI.h"
#include "navigator/NavigatorFamily.h"

#include "engine/ProcessHelper.h"
#include "engine/DeviceConnection.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonButton.h"

#include <ctime>

namespace {

// One row per DPI scale index: `height` sizes the bar and every square button, `a` is the icon
// size of back, forward and refresh, `b` the home icon's, and `c` the side of the spinner cell and
// of each breadcrumb separator.
struct BarSizes {
    int height, a, b, c;
};
constexpr BarSizes kBar[9] = {{42, 20, 24, 12}, {54, 26, 26, 14}, {65, 28, 28, 16}, {76, 30, 30, 18}, {87, 32, 34, 20},
                              {98, 34, 36, 22}, {109, 36, 38, 24}, {120, 38, 40, 26}, {142, 42, 44, 30}};
constexpr BarSizes kOtherIndex = {54, 26, 26, 14};

// Index 3 gives kBar[2] (height 65); 0, 10 or a negative index falls back to kOtherIndex, whose
// values match index 2's.
BarSizes sizesFor(int index) { return index >= 1 && index <= 9 ? kBar[index - 1] : kOtherIndex; }


void setEnabled(CommonButton* button, bool enabled) { button->enable(enabled); }

// Seconds since the epoch of the last home-page device list refresh, used by `refresh` to throttle
// repeats.
std::int64_t g_lastHomeRefresh = 0;

// A square button `side` wide and high, with the same icon size for both images, appended to
// `row`.
CommonButton* newIconButton(CContainerUI* row, int side, const wchar_t* normal, const wchar_t* alt, int icon)
{
    auto* button = new CommonButton();
    button->SetFixedWidth(side);
    button->SetFixedHeight(side);
    button->setIcons(normal, alt, icon, icon);
    row->Add(button);
    return button;
}

void addDivider(CContainerUI* row, int height)
{
    // A 1-pixel line half as high as the bar, centred in its column.
    CControlUI* line = addCenteredInColumn<CControlUI>(row, 1, height / 2);
    line->SetBkColor(0xFFE6E6E6);
}

void selectTreeRoot() { NavigatorFamily::context().mainWindow.selectTreeRoot(); }

}  // namespace

int NavigatorUI::barHeight(int dpiIndex) { return sizesFor(dpiIndex).height; }

NavigatorUI* NavigatorUI::getInstance()
{
    // Created on first use and never destroyed, so the button lambdas can always reach it through
    // getInstance.
    static NavigatorUI* instance = new NavigatorUI();
    return instance;
}

NavigatorUI::NavigatorUI()
{
    const BarSizes bs = sizesFor(getDpiScaleIndex());
    SetBkColor(0xFFFFFFFF);
    SetFixedHeight(bs.height);
    auto* row = new CHorizontalLayoutUI();
    Add(row);
    backButton = newIconButton(row, bs.height, L"png/previous_2.png", L"png/previous_4.png", bs.a);
    backButton->SetName(L"back");
    backButton->onClick = [](void*) { NavigatorUI::getInstance()->goBack(); };
    addDivider(row, bs.height);
    forwardButton = newIconButton(row, bs.height, L"png/next_2.png", L"png/next_4.png", bs.a);
    forwardButton->onClick = [](void*) { NavigatorUI::getInstance()->goForward(); };
    addDivider(row, bs.height);
    refreshButton = newIconButton(row, bs.height, L"png/refresh_2.png", L"png/refresh_2.png", bs.a);
    refreshButton->onClick = [](void*) { NavigatorUI::getInstance()->refresh(); };
    addDivider(row, bs.height);
    homeButton = addCenteredInColumn<CommonButton>(row, bs.height, bs.height);
    homeButton->SetFixedWidth(bs.height);
    homeButton->setIcons(L"png/nas_2.png", L"png/nas_2.png", bs.b, bs.b);
    homeButton->SetName(L"home");
    homeButton->onClick = [](void*) { NavigatorUI::getInstance()->onRootClick(); };

    // The spinner box stays hidden until `showLoadingLook`; `setPathNodes` hides it again once
    // nodes arrive.
    loading = new CHorizontalLayoutUI();
    loading->SetFixedWidth(40);
    loading->SetFixedHeight(40);
    row->Add(loading);
    loading->Add(newSpacer());
    auto* spinnerCell = addCenteredInColumn<CContainerUI>(loading, bs.c, bs.c);
    spinnerCell->Add(createLoadingAnimation(L"gif/gif_4.png"));
    loading->Add(newSpacer());
    loading->SetVisible(false);

    // Hidden until `setPathNodes` has to leave some of the oldest nodes out.
    overflowButton = new CommonButton();
    overflowButton->SetFixedWidth(bs.height);
    overflowButton->SetFixedHeight(bs.height);
    overflowButton->setText(L"\u2022\u2022\u2022", 2, "center");
    overflowButton->onClick = [](void*) { NavigatorUI::getInstance()->showNodeMenu(); };
    row->Add(overflowButton);
    overflowButton->SetVisible(false);

    pathArea = new CHorizontalLayoutUI();
    pathArea->SetChildPadding(4);
    row->Add(pathArea);

    // History starts with one home entry at index 0, and `pushHistory` only trims forward of the
    // current index, so the vector is never empty.
    history.push_back(NavigatorHistoryEntry{});
    currentIndex = 0;
    updateButtons();
}

BrowseLocation NavigatorUI::getCurrentLocation() const { return history[currentIndex].location; }

std::vector<std::string> NavigatorUI::currentLabelChain() const
{
    const BrowseLocation here = getCurrentLocation();
    std::vector<std::string> chain;
    for (CommonButton* node : nodeList) {
        const auto it = nodeLocations.find(node);
        // A node without a known place, or one on another device, means the breadcrumb is not the
        // current place's chain.
        if (it == nodeLocations.end() || it->second.facc_id != here.facc_id) return {};
        chain.push_back(it->second.label_id);
    }
    // The chain must also end at the current label; otherwise the breadcrumb still belongs to an
    // earlier place.
    if (chain.empty() || chain.back() != here.label_id) return {};
    return chain;
}

void NavigatorUI::updateButtons()
{
    // With 3 entries at index 0, back is disabled and forward enabled; at index 2, the reverse.
    const int n = static_cast<int>(history.size());
    setEnabled(backButton, currentIndex > 0);
    setEnabled(forwardButton, currentIndex < n - 1);
}

namespace {
// A place of a history entry with its device, page offsets and top folder.
BrowseLocation pagePlace(const std::string& deviceId, std::int64_t labelOffset, std::int64_t fileOffset,
                         const std::wstring& topPath)
{
    BrowseLocation place;
    place.facc_id = deviceId;
    place.label_page_offset = labelOffset;
    place.file_page_offset = fileOffset;
    place.top_path = topPath;
    return place;
}
}  // namespace

void NavigatorUI::appendHistoryLabel(const std::string& deviceId, const std::string& parentLabelId,
                                     const std::string& labelId, std::int64_t labelOffset, std::int64_t fileOffset,
                                     const std::wstring& name)
{
    const BrowseLocation& at = history[currentIndex].location;
    BrowseLocation place = pagePlace(deviceId, labelOffset, fileOffset, name);
    place.parent_label_id = parentLabelId;
    place.label_id = labelId;
    // Only device, parent and label decide sameness, so a revisit with other page offsets or name
    // adds no entry.
    pushHistory(place, at.facc_id == deviceId && at.parent_label_id == parentLabelId && at.label_id == labelId);
}

void NavigatorUI::appendHistoryPath(const std::string& deviceId, const std::wstring& parentPath,
                                    const std::wstring& path, std::int64_t labelOffset, std::int64_t fileOffset,
                                    const std::wstring& name)
{
    const BrowseLocation& at = history[currentIndex].location;
    BrowseLocation place = pagePlace(deviceId, labelOffset, fileOffset, name);
    place.parent_path = parentPath;
    place.path = path;
    // Same test as for labels, using the parent path and path instead of label ids.
    pushHistory(place, at.facc_id == deviceId && at.parent_path == parentPath && at.path == path);
}

void NavigatorUI::pushHistory(const BrowseLocation& place, bool sameAsCurrent)
{
    // A folder entry for the place already current is not added again.
    if (!(history[currentIndex].kind == 0 && sameAsCurrent)) {
        // Drops forward entries: with [home, A, B] at index 1, pushing C gives [home, A, C] at
        // index 2.
        history.resize(currentIndex + 1);
        NavigatorHistoryEntry entry;
        entry.location = place;
        history.push_back(entry);
        currentIndex = static_cast<std::int32_t>(history.size()) - 1;
    }
    updateButtons();
}

void NavigatorUI::clearNodes()
{
    // Shown nodes belong to the path area; the hidden ones to no container.
    for (CommonButton* node : nodeList)
        if (node->GetParent() != pathArea) delete node;
    // Only the nodes added to the path area are taken here; the hidden ones were deleted just
    // above.
    pathArea->RemoveAll();
    nodeLocations.clear();
    nodeList.clear();
}

void NavigatorUI::showLoadingLook()
{
    overflowButton->SetVisible(false);
    clearNodes();
    loading->SetVisible(true);
}

void NavigatorUI::postNavigate(const NavigateRequest& request)
{
    showLoadingLook();
    NavigatorFamily::context().engine.post(kNavigate, new NavigateRequest(request), LINK_GROUP_NAVIGATOR);
}

void NavigatorUI::navigateLabel(const BrowseLocation& location)
{
    // History goes first; when goToCurrent revisits an entry the place equals the current one, so
    // no entry is added and forward entries survive.
    appendHistoryLabel(location.facc_id, location.parent_label_id, location.label_id, location.label_page_offset,
                       location.file_page_offset, location.top_path);
    // Home: the home page and tree root are shown and the device list refreshed, but the navigate
    // request is still posted below.
    if (location.facc_id.empty() || location.label_id.empty()) {
        NavigatorFamily::context().mainWindow.showHomePage();
        selectTreeRoot();
        NavigatorFamily::context().engine.post(kRefreshDeviceList, LINK_GROUP_MAIN_VIEW);
    }
    NavigateRequest request;
    request.facc_id = location.facc_id;
    request.parent_label_id = Utf8ToWide(location.parent_label_id);
    request.label_id = Utf8ToWide(location.label_id);
    postNavigate(request);
    NavigatorFamily::context().browse.listPlace(location);
}

void NavigatorUI::navigatePath(const BrowseLocation& location)
{
    appendHistoryPath(location.facc_id, location.parent_path, location.path, location.label_page_offset,
                      location.file_page_offset, location.top_path);
    if (location.facc_id.empty()) {
        NavigatorFamily::context().mainWindow.showHomePage();
        selectTreeRoot();
        NavigatorFamily::context().engine.post(kRefreshDeviceList, LINK_GROUP_MAIN_VIEW);
    } else if (location.path.empty()) {
        NavigatorFamily::context().mainWindow.selectDevice(location.facc_id, true);
    }
    NavigateRequest request;
    request.facc_id = location.facc_id;
    request.parent_path = location.parent_path;
    request.path = location.path;
    request.top_path = location.top_path;
    postNavigate(request);
    NavigatorFamily::context().browse.listPlace(location);
}

void NavigatorUI::goToCurrent()
{
    // Copied before navigating, because navigating appends to `history`.
    const BrowseLocation location = history[currentIndex].location;
    // PC-hosted devices are browsed by path, all others by label.
    if (IsPcHostedDevice(location.facc_id))
        navigatePath(location);
    else
        navigateLabel(location);
}

void NavigatorUI::goBack()
{
    if (currentIndex <= 0) return;
    --currentIndex;
    goToCurrent();
}

void NavigatorUI::goForward()
{
    if (currentIndex + 1 >= static_cast<std::int32_t>(history.size())) return;
    ++currentIndex;
    goToCurrent();
}

void NavigatorUI::refresh()
{
    // On a device the browse view refreshes its place; only the home page uses the throttle below.
    if (!getCurrentLocation().facc_id.empty()) return NavigatorFamily::context().browse.refreshPlace();
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // Last refresh at 100 s: at 103 nothing happens, at 104 the device list is posted again.
    if (now - g_lastHomeRefresh < 4) return;
    g_lastHomeRefresh = now;
    NavigatorFamily::context().engine.post(kRefreshDeviceList, LINK_GROUP_MAIN_VIEW);
}

void NavigatorUI::onRootClick()
{
    // Pushes the home entry, then clears the breadcrumb without a spinner, since no navigate
    // request is posted.
    appendHistoryLabel("", "", "", 0, 0, L"");
    showLoadingLook();
    loading->SetVisible(false);
    selectTreeRoot();
    NavigatorFamily::context().mainWindow.showHomePage();
}

void NavigatorUI::onNodeClick(CommonButton* node)
{
    auto it = nodeLocations.find(node);
    // A node from an earlier rebuild is no longer in the map and is ignored.
    if (it == nodeLocations.end()) return;
    const BrowseLocation location = it->second;
    // The node's device is selected in the tree before its place is opened.
    NavigatorFamily::context().mainWindow.selectDevice(location.facc_id, true);
    if (IsPcHostedDevice(location.facc_id))
        navigatePath(location);
    else
        navigateLabel(location);
}

std::vector<CommonButton*> NavigatorUI::hiddenNodes() const
{
    std::vector<CommonButton*> hidden;
    for (CommonButton* node : nodeList)
        if (node->GetParent() != pathArea) hidden.push_back(node);
    return hidden;
}

void NavigatorUI::showNodeMenu()
{
    std::vector<NavigatorMenuNode> rows;
    for (CommonButton* node : hiddenNodes()) {
        auto it = nodeLocations.find(node);
        // Each menu row carries its node pointer as context, and the callback casts it back for
        // onNodeClick.
        if (it != nodeLocations.end()) rows.push_back(NavigatorMenuNode{it->second.name, node});
    }
    NavigatorFamily::context().menus.popupNavigatorNodes(
        rows, [](void* node) { NavigatorUI::getInstance()->onNodeClick(static_cast<CommonButton*>(node)); });
}

void NavigatorUI::pushDeviceRoot(const std::string& deviceId)
{
    if (IsPcHostedDevice(deviceId))
        pushPathLocation(deviceId, L"", L"", L"");
    else
        pushLabelLocation(deviceId, "", "0", L"");
}

void NavigatorUI::keepPageOffset(bool filePane, std::int64_t offset)
{
    // Guards against an out-of-range index before writing into the entry.
    if (currentIndex < 0 || currentIndex >= static_cast<std::int32_t>(history.size())) return;
    BrowseLocation& location = history[currentIndex].location;
    (filePane ? location.file_page_offset : location.label_page_offset) = offset;
}

bool NavigatorUI::pushLabelLocation(const std::string& deviceId, const std::string& parentLabelId,
                                    const std::string& labelId, const std::wstring& name)
{
    appendHistoryLabel(deviceId, parentLabelId, labelId, 0, 0, name);
    // Only the root label "0" can be drawn at once; deeper labels return false so the caller asks
    // the device for their path.
    if (labelId != "0") return false;
    BrowseLocation root;
    root.facc_id = deviceId;
    // Moved in: copying the literal into the empty member trips a false
    // overlap warning of GCC 12's optimiser (-Wrestrict).
    root.label_id = std::string("0");
    // The single root node is named with the engine's display name for the device.
    root.name = NavigatorFamily::context().engine.getDeviceDisplayName(deviceId);
    setPathNodes({root});
    return true;
}

bool NavigatorUI::pushPathLocation(const std::string& deviceId, const std::wstring& parentPath,
                                   const std::wstring& path, const std::wstring& name)
{
    appendHistoryPath(deviceId, parentPath, path, 0, 0, name);
    // An empty path is the device root; any other path returns false for the caller to resolve.
    if (!path.empty()) return false;
    BrowseLocation root;
    root.facc_id = deviceId;
    root.name = NavigatorFamily::context().engine.getDeviceDisplayName(deviceId);
    setPathNodes({root});
    return true;
}

void NavigatorUI::setPathNodes(const std::vector<BrowseLocation>& nodes)
{
    clearNodes();
    // Starts with every node; the oldest are popped from the front while the bar is too narrow.
    std::list<CommonButton*> shown;
    int sum = 0;
    for (const BrowseLocation& location : nodes) {
        auto* node = new CommonButton();
        node->setText(location.name, 2, "center");
        // A long name is capped at 200 pixels of width.
        if (node->GetFixedWidth() > 200) node->SetFixedWidth(200);
        // The node is its own click context, so onNodeClick can look it up in nodeLocations.
        node->onClickContext = node;
        node->onClick = [](void* context) {
            NavigatorUI::getInstance()->onNodeClick(static_cast<CommonButton*>(context));
        };
        nodeLocations[node] = location;
        nodeList.push_back(node);
        shown.push_back(node);
        sum += node->GetFixedWidth();
    }
    const int barWidth = GetPos().right - GetPos().left;
    // Narrower than 262 pixels, nothing is trimmed.
    if (barWidth >= 262) {
        // Bar 600 with widths 200, 150 and 100: 450 + 36 >= 338 drops the first, then 250 + 24 <
        // 338 stops, so two nodes are shown.
        while (!shown.empty() && sum + 12 * static_cast<int>(shown.size()) >= barWidth - 262) {
            sum -= shown.front()->GetFixedWidth();
            shown.pop_front();
        }
    }
    const int side = sizesFor(getDpiScaleIndex()).c;
    for (CommonButton* node : shown) {
        // A separator goes before each shown node, the first included.
        CControlUI* separator = addCenteredInColumn<CControlUI>(pathArea, side, side);
        separator->SetBkImage(imageDesc(L"png/close_6.png").c_str());
        pathArea->Add(node);
    }
    // The overflow button appears whenever at least one node was trimmed.
    overflowButton->SetVisible(shown.size() < nodes.size());
    loading->SetVisible(false);
}
