#include "menu/FileFolderActions.h"

namespace {
FileMenuWindowHooks g_hooks;
}  // namespace

const FileMenuWindowHooks& GetFileMenuWindowHooks() { return g_hooks; }
void SetFileMenuWindowHooks(const FileMenuWindowHooks& hooks) { g_hooks = hooks; }

namespace filemenu_actions {

void onOpen(const FileMenuState&) {}
void onExpand(const FileMenuState&) {}
void onCollapse(const FileMenuState&) {}
void onUpload(const FileMenuState&) {}
void onDownload(const FileMenuState&) {}
void onTransfer(const FileMenuState&) {}
void onCopy(const FileMenuState&) {}
void onCut(const FileMenuState&) {}
void onPaste(const FileMenuState&) {}
void onRename(const FileMenuState&) {}
void onDeleteHere(const FileMenuState&) {}
void onDeletePermanently(const FileMenuState&) {}
void onDetails(const FileMenuState&) {}
void onCopyPlayLink(const FileMenuState&) {}
void onRefresh(const FileMenuState&) {}
void onNewFolder(const FileMenuState&) {}
void onBackupSettings(const FileMenuState&) {}
void onTransferList(const FileMenuState&) {}
void onRemoteDesktop(const FileMenuState&) {}
void onDeviceDetails(const FileMenuState&) {}
void copyToClipboard(const FileMenuState&, bool) {}
void transferToDevice(const FileMenuState&) {}
void onUploadPicked(const FileMenuState&, const std::list<std::wstring>&) {}

}  // namespace filemenu_actions
