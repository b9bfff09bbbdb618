#include "shell/ShellStart.h"

#include "backup/BackupServices.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "mediaplayer/videoplayer/VideoPlayer.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIWin32.h"
#include "shell/WindowShell.h"

namespace {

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

bool StartResultDispatcher(const WindowShell&)
{
    // The engine asks the navigator where the user is. Set on every call:
    // a restart of the engine's hooks (tests start a fresh engine per test)
    // must not leave the engine without it while the window lives on.
    UiHooks hooks = GetUiHooks();
    if (!hooks.navigatorGetCurrentLocation) hooks.navigatorGetCurrentLocation = &currentLocationForEngine;
    if (!hooks.videoPlayerInitNetMedia) hooks.videoPlayerInitNetMedia = &initNetMediaForEngine;
    SetUiHooks(hooks);
    ProcessUIHelper& dispatcher = ProcessUIHelper::getInstance();
    const bool existed = dispatcher.resultWindow() && IsWindow(dispatcher.resultWindow());
    if (!dispatcher.createResultWindow()) return false;
    if (existed) return true;
    hooks = GetUiHooks();
    hooks.navigatorGetCurrentLocation = &currentLocationForEngine;
    hooks.videoPlayerInitNetMedia = &initNetMediaForEngine;
    SetUiHooks(hooks);
    InstallBackupEngineHooks();
    return true;
}
