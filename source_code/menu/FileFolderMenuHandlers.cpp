// The row handlers of the file and folder menu: each hides the menu (the
// rows that open a window without hiding leave that to the focus change)
// and hands the action what the last builder wrote.
#include "menu/FileFolderMenuUI.h"

namespace {

void hideAndAct(void (*action)(const FileMenuState&))
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    menu->hideMenu();
    action(menu->state());
}

// The menu hides when the window that the action opens takes the focus.
void actAndStay(void (*action)(const FileMenuState&)) { action(FileFolderMenuUI::getInstance()->state()); }

}  // namespace

FileMenuState FileFolderMenuUI::state() const { return *this; }

void FileFolderMenuUI::copyToClipboard(bool isCut) { filemenu_actions::copyToClipboard(state(), isCut); }
void FileFolderMenuUI::transferToDevice() { filemenu_actions::transferToDevice(state()); }
void FileFolderMenuUI::onUploadPicked(const std::list<std::wstring>& paths)
{
    filemenu_actions::onUploadPicked(getInstance()->state(), paths);
}

void FileFolderMenuUI::onOpen(void*) { hideAndAct(&filemenu_actions::onOpen); }
void FileFolderMenuUI::onExpand(void*) { hideAndAct(&filemenu_actions::onExpand); }
void FileFolderMenuUI::onCollapse(void*) { hideAndAct(&filemenu_actions::onCollapse); }
void FileFolderMenuUI::onUpload(void*) { hideAndAct(&filemenu_actions::onUpload); }
void FileFolderMenuUI::onDownload(void*) { hideAndAct(&filemenu_actions::onDownload); }
void FileFolderMenuUI::onTransfer(void*) { hideAndAct(&filemenu_actions::onTransfer); }
void FileFolderMenuUI::onCopy(void*) { hideAndAct(&filemenu_actions::onCopy); }
void FileFolderMenuUI::onCut(void*) { hideAndAct(&filemenu_actions::onCut); }
void FileFolderMenuUI::onPaste(void*) { hideAndAct(&filemenu_actions::onPaste); }
void FileFolderMenuUI::onRename(void*) { hideAndAct(&filemenu_actions::onRename); }
void FileFolderMenuUI::onDeleteHere(void*) { hideAndAct(&filemenu_actions::onDeleteHere); }
void FileFolderMenuUI::onDeletePermanently(void*) { hideAndAct(&filemenu_actions::onDeletePermanently); }
void FileFolderMenuUI::onDetails(void*) { actAndStay(&filemenu_actions::onDetails); }
void FileFolderMenuUI::onCopyPlayLink(void*) { hideAndAct(&filemenu_actions::onCopyPlayLink); }
void FileFolderMenuUI::onRefresh(void*) { hideAndAct(&filemenu_actions::onRefresh); }
void FileFolderMenuUI::onNewFolder(void*) { hideAndAct(&filemenu_actions::onNewFolder); }
void FileFolderMenuUI::onBackupSettings(void*) { hideAndAct(&filemenu_actions::onBackupSettings); }
void FileFolderMenuUI::onTransferList(void*) { actAndStay(&filemenu_actions::onTransferList); }
void FileFolderMenuUI::onRemoteDesktop(void*) { hideAndAct(&filemenu_actions::onRemoteDesktop); }
void FileFolderMenuUI::onDeviceDetails(void*) { hideAndAct(&filemenu_actions::onDeviceDetails); }
