#include "shell/ShellStart.h"

#include "backup/BackupServices.h"
#include "browse/BrowseResults.h"
#include "detail/DetailResults.h"
#include "device/DeviceResults.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/UiRoutines/Paste.h"
#include "helper/UiRoutines/UiRoutineResults.h"
#include "home/HomeResults.h"
#include "login/LoginResults.h"
#include "main_window/MainWindowResults.h"
#include "mediaplayer/videoplayer/PlayerResults.h"
#include "mediaplayer/videoplayer/VideoPlayer.h"
#include "navigator/NavigatorResults.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIWin32.h"
#include "save/SaveResults.h"
#include "shell/WindowShell.h"
#include "task/TaskResults.h"
#include "upgrade/UpgradeResults.h"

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

void RegisterWindowResultRoutes()
{
    LoginResults::registerRoutes();
    MainWindowResults::registerRoutes();
    HomeResults::registerRoutes();
    NavigatorResults::registerRoutes();
    BrowseResults::registerRoutes();
    TaskResults::registerRoutes();
    BackupResults::registerRoutes();
    SaveResults::registerRoutes();
    DetailResults::registerRoutes();
    DeviceResults::registerRoutes();
    PlayerResults::registerRoutes();
    UpgradeResults::registerRoutes();
    UiRoutineResults::registerRoutes();
}

bool StartResultDispatcher(const WindowShell&)
{
    RegisterWindowResultRoutes();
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
