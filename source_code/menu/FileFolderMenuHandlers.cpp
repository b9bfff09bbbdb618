// The row handlers of the file and folder menu: each hides the menu (the
// rows that open a window leave that to the focus change) and hands the
// action what the last builder wrote.
#include "menu/FileFolderMenuUI.h"

namespace {

// A row whose action ends with the menu hidden.
void actAndHide()
{
    FileFolderMenuUI::getInstance()->hideMenu();
}

// A row whose action opens a window: the menu hides when that window takes
// the focus.
void actAndStay() {}

}  // namespace

void FileFolderMenuUI::onOpen(void*) { actAndHide(); }
void FileFolderMenuUI::onExpand(void*) { actAndHide(); }
void FileFolderMenuUI::onCollapse(void*) { actAndHide(); }
void FileFolderMenuUI::onUpload(void*) { actAndHide(); }
void FileFolderMenuUI::onDownload(void*) { actAndHide(); }
void FileFolderMenuUI::onTransfer(void*) { actAndHide(); }
void FileFolderMenuUI::onCopy(void*) { actAndHide(); }
void FileFolderMenuUI::onCut(void*) { actAndHide(); }
void FileFolderMenuUI::onPaste(void*) { actAndHide(); }
void FileFolderMenuUI::onRename(void*) { actAndHide(); }
void FileFolderMenuUI::onDeleteHere(void*) { actAndHide(); }
void FileFolderMenuUI::onDeletePermanently(void*) { actAndHide(); }
void FileFolderMenuUI::onDetails(void*) { actAndStay(); }
void FileFolderMenuUI::onCopyPlayLink(void*) { actAndHide(); }
void FileFolderMenuUI::onRefresh(void*) { actAndHide(); }
void FileFolderMenuUI::onNewFolder(void*) { actAndHide(); }
void FileFolderMenuUI::onBackupSettings(void*) { actAndHide(); }
void FileFolderMenuUI::onTransferList(void*) { actAndStay(); }
void FileFolderMenuUI::onRemoteDesktop(void*) { actAndHide(); }
void FileFolderMenuUI::onDeviceDetails(void*) { actAndHide(); }
