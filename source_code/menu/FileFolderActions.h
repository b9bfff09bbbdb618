// What the rows of the file and folder menu do. Each action works from the
// state the menu's last builder wrote (FileMenuState): it builds a job
// record, posts it to the task engine and gives feedback on the main
// window's toast, or opens a window of the device. The menu itself hides
// before it calls an action (except for the details and the transfer
// list, which leave the hiding to the focus change).
//
// Windows that live above this library (backup tasks, remote desktop,
// device details) and the two modal dialogs (the pick dialog of 上传, the
// folder browser of 下载) are reached through the DeviceWindowsHost and
// the FilePickers of the menus' context.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <list>
#include <string>

class BrowsePane;

inline constexpr std::int32_t MENU_KIND_TREE_DEVICE = 2;
inline constexpr std::int32_t MENU_KIND_TREE_NODE = 3;
inline constexpr std::int32_t MENU_KIND_BLANK_AREA = 4;
inline constexpr std::int32_t MENU_KIND_SELECTION = 5;
inline constexpr std::int32_t MENU_KIND_HOME_DEVICE = 6;

// The members the file and folder menu's builders write.
struct FileMenuState {
    std::int32_t kind = 0;
    std::string deviceId;
    Json::Value node;
    // Label id (hardware) or folder path (PC-hosted) the menu acts in.
    std::wstring location;
    bool isFileView = false;
    std::list<Json::Value> items;
    // The browse view the menu was opened for (null for the device tree's
    // and the home page's menus): the view actions act on it; a pane of
    // another kind, or one the menu was not opened for, is the one the main
    // window's layout shows.
    BrowsePane* pane = nullptr;
};

namespace filemenu_actions {

void onOpen(const FileMenuState& state);
void onExpand(const FileMenuState& state);
void onCollapse(const FileMenuState& state);
void onUpload(const FileMenuState& state);
void onDownload(const FileMenuState& state);
void onTransfer(const FileMenuState& state);
void onCopy(const FileMenuState& state);
void onCut(const FileMenuState& state);
void onPaste(const FileMenuState& state);
void onRename(const FileMenuState& state);
void onDeleteHere(const FileMenuState& state);
void onDeletePermanently(const FileMenuState& state);
void onDetails(const FileMenuState& state);
void onCopyPlayLink(const FileMenuState& state);
void onRefresh(const FileMenuState& state);
void onNewFolder(const FileMenuState& state);
void onBackupSettings(const FileMenuState& state);
void onTransferList(const FileMenuState& state);
void onRemoteDesktop(const FileMenuState& state);
void onDeviceDetails(const FileMenuState& state);

// 复制 (isCut false) and 剪切 (isCut true): the items as the client's JSON
// item list on the clipboard.
void copyToClipboard(const FileMenuState& state, bool isCut);
// 转存到其他设备: the save window for the selection or the tree node.
void transferToDevice(const FileMenuState& state);
// The pick dialog's answer: posts the upload into the menu's place. Without
// withHidden the picked folders' dot-entries stay behind.
void onUploadPicked(const FileMenuState& state, const std::list<std::wstring>& paths, bool withHidden = false);

}  // namespace filemenu_actions
