// The menu's rows that open a window: the delete confirm box, details, the
// device's transfer list, and the windows of a device reached through the
// menus' host of the device windows (backup tasks, remote desktop, device
// details).
#include "menu/FileFolderActions.h"
#include "menu/FileFolderActionsShared.h"

#include "detail/DetailUI.h"
#include "engine/ProcessHelper.h"
#include "menu/MenuFamily.h"
#include "task/TaskWindow.h"
#include "ui/common/StrongHintUI.h"

namespace filemenu_actions {

using namespace detail;

namespace {

void confirmDelete(const FileMenuState& state, bool permanent, const wchar_t* message)
{
    // The box deletes through the browse views; a box already open keeps
    // what it read when it opened.
    BrowseHost& views = MenuFamily::context().browse;
    if (state.kind == MENU_KIND_TREE_NODE)
        StrongHintUI::getInstance()->showDeleteNode(views, permanent, message, state.deviceId, state.node);
    else if (state.kind == MENU_KIND_SELECTION)
        StrongHintUI::getInstance()->showDeleteConfirm(views, permanent, message);
}

}  // namespace


void onDeleteHere(const FileMenuState& state) { confirmDelete(state, false, L"确定删除选中文件吗？"); }

void onDeletePermanently(const FileMenuState& state)
{
    confirmDelete(state, true, L"彻底删除的文件和目录将无法恢复");
}

void onDetails(const FileMenuState& state)
{
    if (state.kind == MENU_KIND_SELECTION && state.items.size() == 1) {
        if (state.isFileView)
            DetailUI::showFileDetails(state.deviceId, firstItem(state));
        else
            DetailUI::showFolderDetails(state.deviceId, firstItem(state));
    } else if (state.kind == MENU_KIND_TREE_NODE) {
        DetailUI::showFolderDetails(state.deviceId, state.node);
    }
}

void onBackupSettings(const FileMenuState& state)
{
    ProcessHelper& ph = MenuFamily::context().engine;
    if (!ph.isDeviceConnected(state.deviceId)) {
        toast(ph.getDeviceDisplayName(state.deviceId) + L" 设备未连接", true);
        return;
    }
    MenuFamily::context().deviceWindows.showBackupTasks(state.deviceId);
}

void onTransferList(const FileMenuState& state)
{
    if (state.deviceId.empty()) return;
    TaskWindow::openForDevice(state.deviceId);
}

void onRemoteDesktop(const FileMenuState& state)
{
    MenuFamily::context().deviceWindows.showRemoteDesktop(state.deviceId);
}

void onDeviceDetails(const FileMenuState& state)
{
    MenuFamily::context().deviceWindows.showDeviceDetails(state.deviceId);
}

}  // namespace filemenu_actions
