// The menu's transfers: upload into the menu's place, download of the
// menu's items into a local folder, and the save window for a transfer to
// another device.
#include "engine/TransferRoutes.h"
#include "menu/FileFolderActions.h"
#include "menu/FileFolderActionsShared.h"

#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "results/TaskIds.h"
#include "menu/MenuFamily.h"
#include "save/SaveWindow.h"
#include "ui/common/ItemJson.h"
#include "ui/common/PickFilesDialog.h"

#include <vector>

namespace filemenu_actions {

using namespace detail;

namespace {

// Points at the local list of pickUploadWithDialog only while its dialog is shown, and is null
// otherwise, so a pick callback that arrives at any other time writes nowhere.
std::list<std::wstring>* g_picked = nullptr;
bool g_pickedWithHidden = false;

// Replaces the whole list with the dialog's paths rather than appending, so a second answer during
// one showing overwrites the first; the hidden-entries choice is stored beside it.
void collectPicked(const std::vector<std::wstring>& paths, bool withHidden)
{
    if (g_picked) g_picked->assign(paths.begin(), paths.end());
    g_pickedWithHidden = withHidden;
}

}  // namespace

// The order is needed: the list is wired up and the flag reset before show, and unwired after it
// returns. A dialog closed without a pick leaves an empty list and withHidden false.
std::list<std::wstring> detail::pickUploadWithDialog(bool& withHidden)
{
    std::list<std::wstring> picked;
    g_picked = &picked;
    g_pickedWithHidden = false;
    PickFilesDialog& dialog = PickFilesDialog::getInstance();
    dialog.onPicked = &collectPicked;
    dialog.show(L"上传", L"选择要上传的文件或目录", mainWindowHandle());
    g_picked = nullptr;
    withHidden = g_pickedWithHidden;
    return picked;
}

std::wstring detail::pickDownloadFolderWithDialog()
{
    return PickFolder(FolderPurpose::Download, L"选取下载的目的路径", mainWindowHandle());
}

// Goes through the context's pickers rather than the dialog directly. An empty answer (cancel)
// makes onUploadPicked return without posting anything.
void onUpload(const FileMenuState& state)
{
    bool withHidden = false;
    const std::list<std::wstring> paths = MenuFamily::context().pickers.pickUploadPaths(withHidden);
    onUploadPicked(state, paths, withHidden);
}

// A tree node uploads into its own place, and any other kind into the label pane's target, which
// also supplies the device id. The job is allocated here and handed to postFifo, and is not freed
// in this function. With withHidden false, skipHidden is true.
void onUploadPicked(const FileMenuState& state, const std::list<std::wstring>& paths, bool withHidden)
{
    if (paths.empty()) return;
    std::string deviceId;
    std::wstring destination;
    if (state.kind == MENU_KIND_TREE_NODE) {
        deviceId = state.deviceId;
        destination = placeOf(deviceId, state.node);
    } else {
        // The folder/label pane's one selected item or its place (the pane
        // the menu was opened for, or the one beside the file pane).
        const BrowsePane* labels = paneOf(state, BrowseKind::Labels);
        if (!labels || !labels->getTargetFolder(deviceId, destination)) return;
    }
    // Nowhere to put them: no device, or a node without an id or path.
    if (deviceId.empty() || destination.empty()) return;
    auto* job = new AddUploadJob;
    job->facc_id = deviceId;
    job->destination = destination;
    job->paths.assign(paths.begin(), paths.end());
    job->skipHidden = !withHidden;
    MenuFamily::context().engine.postFifo(kAddUpload, job);
    toast(L"正在上传，请稍候...", false);
}

// An empty folder means the folder browser was cancelled. The job goes to the queue registered
// under the device id plus the pushback suffix. A tree node goes as one folder. A selection goes
// whole into files or folders, by isFileView, with location as its source.
void onDownload(const FileMenuState& state)
{
    if (state.deviceId.empty()) return;
    const std::wstring folder = MenuFamily::context().pickers.pickDownloadFolder();
    if (folder.empty()) return;
    ProcessHelper& ph = MenuFamily::context().engine;
    auto* job = new AddDownloadJob;
    // The device's own queue, as the drag-out download registers it.
    job->queue_id = ph.registerTaskQueue(state.deviceId + QueueSuffix::DOWNLOAD_PUSHBACK, TASK_ADD_DOWNLOAD);
    job->facc_id = state.deviceId;
    job->local_folder = folder;
    job->source = state.location;
    if (state.kind == MENU_KIND_TREE_NODE)
        job->folders.push_back(state.node);
    else
        (state.isFileView ? job->files : job->folders).assign(state.items.begin(), state.items.end());
    ph.postFifo(kAddDownload, job);
    toast(L"正在下载，请稍候...", false);
}

// A selection opens the save window with a copy of its items, flagged as folders unless it came
// from a file view. Blank-area and device menus do nothing.
void transferToDevice(const FileMenuState& state)
{
    if (state.kind == MENU_KIND_SELECTION) {
        SaveWindow::getInstance()->open(state.deviceId, std::vector<Json::Value>(state.items.begin(), state.items.end()),
                                        !state.isFileView);
        return;
    }
    if (state.kind != MENU_KIND_TREE_NODE) return;
    const Json::Value& node = state.node;
    const Json::Value& name = node.isObject() ? node["name"] : Json::Value::nullSingleton();
    // A tree node is rebuilt as one minimal item. For a PC-hosted device this is its name, path,
    // type 1, is_dir 1 and size; for hardware it is its name, label_id, is_dir 1 and owner_id. A
    // member that is not a string becomes empty text.
    Json::Value item(Json::objectValue);
    item["name"] = name.isString() ? name.asString() : std::string();
    if (isPc(state.deviceId)) {
        const Json::Value& path = node.isObject() ? node["path"] : Json::Value::nullSingleton();
        item["path"] = path.isString() ? path.asString() : std::string();
        item["type"] = 1;
        item["is_dir"] = 1;
        item["size"] = Json::Int64(ItemInt64(node, "size"));
    } else {
        item["label_id"] = Json::Int64(ItemInt64(node, "label_id"));
        item["is_dir"] = 1;
        item["owner_id"] = Json::Int64(ItemInt64(node, "owner_id"));
    }
    SaveWindow::getInstance()->open(state.deviceId, {item}, true);
}

void onTransfer(const FileMenuState& state) { transferToDevice(state); }

}  // namespace filemenu_actions
