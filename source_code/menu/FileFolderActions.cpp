// The menu's actions on the browse views: open, rename, refresh, new
// folder; the helpers the other action files share.
#include "engine/FileServiceRoutes.h"
#include "menu/FileFolderActions.h"
#include "menu/FileFolderActionsShared.h"

#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "ui_routines/Paste.h"
#include "store/DBHelper.h"
#include "results/TaskIds.h"
#include "menu/MenuFamily.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/ItemJson.h"
#include "ui/common/WeakHintUI.h"

namespace filemenu_actions {

namespace detail {

bool isPc(const std::string& deviceId) { return IsPcHostedDevice(deviceId); }

bool isRoot(const std::string& deviceId, const std::wstring& location)
{
    return isPc(deviceId) ? location.empty() : location == L"0";
}

// Decoded as the browse views decode an item's id, so a path that already
// holds UTF-8 (not only backslash-u escapes) names the same item.
std::wstring normalisedPath(const Json::Value& item)
{
    const Json::Value& path = item.isObject() ? item["path"] : Json::Value::nullSingleton();
    return DecodeDevicePath(path.isString() ? path.asString() : std::string());
}

// Label 0 is the device's root, never an item: an item without a readable id
// gives no text (rather than the root).
std::wstring labelIdText(const Json::Value& item)
{
    const std::int64_t id = ItemInt64(item, "label_id");
    return id > 0 ? std::to_wstring(id) : std::wstring();
}

std::wstring placeOf(const std::string& deviceId, const Json::Value& item)
{
    return isPc(deviceId) ? normalisedPath(item) : labelIdText(item);
}

BrowsePane* paneOf(const FileMenuState& state, BrowseKind kind)
{
    if (state.pane && state.pane->paneKind() == kind) return state.pane;
    return MenuFamily::context().mainWindow.pane(kind);
}

const Json::Value& firstItem(const FileMenuState& state)
{
    return state.items.empty() ? Json::Value::nullSingleton() : state.items.front();
}

void toast(const std::wstring& text, bool isError)
{
    if (WeakHintUI* bar = WeakHintUI::getMainInstance()) bar->show(text, isError);
}

HWND mainWindowHandle() { return MenuFamily::context().mainWindow.handle(); }

}  // namespace detail

using namespace detail;

namespace {

// A listing of one place of the device for a pane: the view is told to
// expect it, so the answer is shown even before the navigator is there.
void postPaneListing(BrowsePane* view, const std::string& deviceId, const std::wstring& place,
                     std::int64_t offset, const std::wstring& keyword, int linkGroup)
{
    const bool files = view->paneKind() == BrowseKind::Files;
    // The pane's sort as the user stored it.
    DBHelper& store = MenuFamily::context().store;
    const std::int32_t sortType = files ? store.getFileSortType() : store.getLabelSortType();
    const bool asc = files ? store.isFileSortAsc() : store.isLabelSortAsc();
    ProcessHelper& ph = MenuFamily::context().engine;
    if (isPc(deviceId)) {
        view->expectListing(deviceId, "", place);
        auto* request = new PathListRequest{deviceId, place, offset, 100, sortType, asc, keyword};
        files ? ph.post(kListFolderFiles, request, linkGroup) : ph.post(kListFolders, request, linkGroup);
    } else {
        const std::string label = WideToUtf8(place);
        view->expectListing(deviceId, label, L"");
        auto* request = new LabelListRequest{deviceId, label, offset, 100, sortType, asc, keyword};
        files ? ph.post(kListLabelFiles, request, linkGroup) : ph.post(kListLabels, request, linkGroup);
    }
}

}  // namespace

void onOpen(const FileMenuState& state)
{
    if (state.kind != MENU_KIND_SELECTION || state.items.empty()) return;
    const Json::Value& item = firstItem(state);
    if (state.isFileView) {
        if (BrowsePane* files = paneOf(state, BrowseKind::Files)) files->openFile(state.deviceId, item);
        return;
    }
    const std::wstring target = placeOf(state.deviceId, item);
    if (target.empty()) return;  // an item that names no place
    BrowsePane* labels = paneOf(state, BrowseKind::Labels);
    BrowsePane* files = paneOf(state, BrowseKind::Files);
    if (!labels || !files) return;
    MainWindowHost& main = MenuFamily::context().mainWindow;
    main.showLabelFilePanel(false);
    main.showLoadingLook();
    NavigateRequest navigate;
    navigate.facc_id = state.deviceId;
    if (isPc(state.deviceId)) {
        navigate.parent_path = state.location;
        navigate.path = target;
        // As a double click does: a folder opened from the device's root is
        // the shared folder the breadcrumbs start at; deeper, they keep it.
        if (isRoot(state.deviceId, state.location)) labels->setTopPath(target);
        navigate.top_path = labels->topPath();
    } else {
        navigate.parent_label_id = state.location;
        navigate.label_id = target;
    }
    MenuFamily::context().engine.post(kNavigate, new NavigateRequest(navigate), LINK_GROUP_NAVIGATOR);
    labels->clearSearch();
    labels->setDeviceId(state.deviceId);
    postPaneListing(labels, state.deviceId, target, 0, L"", LINK_GROUP_MAIN_VIEW);
    files->clearSearch();
    files->setDeviceId(state.deviceId);
    postPaneListing(files, state.deviceId, target, 0, L"", LINK_GROUP_NONE);
}

// The device tree's rows are the tree's own: expanding or collapsing one
// from the menu changes nothing there.
void onExpand(const FileMenuState&) {}
void onCollapse(const FileMenuState&) {}

void onRename(const FileMenuState& state)
{
    if (state.items.empty()) return;
    BrowsePane* view = paneOf(state, state.isFileView ? BrowseKind::Files : BrowseKind::Labels);
    if (!view) return;
    const Json::Value& item = firstItem(state);
    if (isPc(state.deviceId)) {
        view->startRename(normalisedPath(item));
        return;
    }
    if (state.isFileView) {
        view->startRename(std::to_wstring(ItemInt64(item, "file_id")));
        return;
    }
    const std::wstring id = labelIdText(item);
    if (view->isSystemLabel(WideToUtf8(id), false)) {
        toast(L"系统标签不允重命名!", true);
        return;
    }
    view->startRename(id);
}

void onRefresh(const FileMenuState& state)
{
    const BrowseLocation here = MenuFamily::context().mainWindow.currentLocation();
    BrowsePane* view = paneOf(state, state.isFileView ? BrowseKind::Files : BrowseKind::Labels);
    if (!view) return;
    view->showWaiting();
    const std::int64_t offset = state.isFileView ? here.file_page_offset : here.label_page_offset;
    postPaneListing(view, state.deviceId, state.location, offset, view->getSearchKeyword(),
                    state.isFileView ? LINK_GROUP_NONE : LINK_GROUP_MAIN_VIEW);
}

void onNewFolder(const FileMenuState& state)
{
    BrowsePane* labels = paneOf(state, BrowseKind::Labels);
    if (!labels) return;
    if (!labels->canCreateFolder(WideToUtf8(state.location)) && state.location != L"1" && state.location != L"2") {
        toast(L"不支持类型目录里新建文件夹!", true);
        return;
    }
    labels->showWaiting();
    ProcessHelper& ph = MenuFamily::context().engine;
    auto* job = new NewFolderJob;
    job->queue_id = ph.registerTaskQueue(state.deviceId + QueueSuffix::NEW_FOLDER, TASK_NEW_FOLDER);
    job->facc_id = state.deviceId;
    job->parent = state.location;
    job->name = L"新建文件夹";
    const int queue = job->queue_id;
    ph.postFifo(kNewFolder, queue, job);
}

}  // namespace filemenu_actions
