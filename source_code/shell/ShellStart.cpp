#include "shell/ShellStart.h"

#include "backup/BackupWindow.h"
#include "engine/UiHooks.h"
#include "dispatch/EngineToasts.h"
#include "dispatch/ProcessUIHelper.h"
#include "mediaplayer/videoplayer/VideoPlayer.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIWin32.h"
#include "shell/WindowShell.h"
#include "ui/common/CommonMessageBox.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// A message of a worker (UiMessageBox): shown by the UI thread, over the
// window the user is in.
void messageBoxOnUiThread(const std::wstring& text, const std::wstring& caption)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [text, caption] { CommonMessageBox::show(ProcessUIHelper::messageOwner(), text, caption); },
        Qt::QueuedConnection);
}

// The navigator's history belongs to the UI thread: another thread gets an
// empty location (worker code carries its location inside its payload).
void currentLocationForEngine(BrowseLocation& out)
{
    if (IsUIThread()) out = NavigatorUI::getInstance()->getCurrentLocation();
}

// The media preparation loads into the player the UI thread made when the
// user opened the item; without one there is nothing to load into.
bool initNetMediaForEngine(const std::string& url)
{
    VideoPlayer* player = VideoPlayer::existingInstance();
    return player && player->initNetMedia(url);
}

}  // namespace

bool StartResultDispatcher(const WindowShell& shell)
{
    // Filled on every call: a restart of the engine's hooks (tests start a
    // fresh engine per test) must not leave the engine without them while
    // the windows live on. A slot a test filled with a recorder of its own
    // is kept.
    UiHooks hooks = GetUiHooks();
    if (!hooks.messageBox) hooks.messageBox = &messageBoxOnUiThread;
    if (!hooks.navigatorGetCurrentLocation) hooks.navigatorGetCurrentLocation = &currentLocationForEngine;
    if (!hooks.videoPlayerInitNetMedia) hooks.videoPlayerInitNetMedia = &initNetMediaForEngine;
    if (!hooks.clearBackupFolderMark) hooks.clearBackupFolderMark = &clearBackupFolderMark;
    SetUiHooks(hooks);
    if (!shell.context().dispatcher.createResultWindow()) return false;
    // The toast bars post on the engine the shell's windows were handed.
    InstallEngineToasts(shell.context().engine);
    return true;
}
