// The window context and every window family, made once by main() (tests
// make one for the whole test program): the context refers to the hosts the
// families implement, and each family is handed the context when it is
// made. The shell also holds each family's handlers of the engine's
// results; each routes its own by result kind into the shell's table
// (ResultRoutes), which the dispatcher routes by for as long as the shell
// lives. Lives until the program's last window is gone.
#pragma once

#include "backup/BackupFamily.h"
#include "backup/BackupServices.h"
#include "browse/BrowseFamily.h"
#include "browse/BrowseResults.h"
#include "detail/DetailFamily.h"
#include "detail/DetailResults.h"
#include "device/DeviceFamily.h"
#include "device/DeviceResults.h"
#include "dispatch/ResultRoutes.h"
#include "ui_routines/DesktopClipboard.h"
#include "ui_routines/UiRoutineResults.h"
#include "window_links/WindowContext.h"
#include "home/HomeFamily.h"
#include "home/HomeResults.h"
#include "login/LoginFamily.h"
#include "login/LoginResults.h"
#include "main_window/MainWindowFamily.h"
#include "main_window/MainWindowResults.h"
#include "mediaplayer/videoplayer/PlayerFamily.h"
#include "mediaplayer/videoplayer/PlayerResults.h"
#include "setting/SettingFamily.h"
#include "menu/MenuFamily.h"
#include "navigator/NavigatorFamily.h"
#include "navigator/NavigatorResults.h"
#include "save/SaveFamily.h"
#include "save/SaveResults.h"
#include "shell/ShellDeviceCards.h"
#include "shell/ShellDeviceWindows.h"
#include "task/TaskFamily.h"
#include "task/TaskResults.h"
#include "upgrade/UpgradeFamily.h"
#include "upgrade/UpgradeResults.h"

class WindowShell {
public:
    WindowShell(ProcessHelper& engine, DBHelper& store, ProcessUIHelper& dispatcher);
    ~WindowShell();
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;

    const WindowContext& context() const { return context_; }
    // The routes the dispatcher takes results by while the shell lives.
    const ResultRoutes& results() const { return results_; }

private:
    ShellDeviceWindows deviceWindows_;
    ShellDeviceCards deviceCards_;
    DesktopClipboard clipboard_;
    // Made before the families: it refers to them, and they are handed it
    // as they are made (no family uses a host while the shell is being
    // made).
    WindowContext context_;
    MenuFamily menus_;
    BrowseFamily browse_;
    MainWindowFamily mainWindow_;
    NavigatorFamily navigator_;
    HomeFamily home_;
    LoginFamily login_;
    DetailFamily detail_;
    SettingFamily setting_;
    UpgradeFamily upgrade_;
    PlayerFamily player_;
    TaskFamily task_;
    SaveFamily save_;
    BackupFamily backup_;
    DeviceFamily device_;

    LoginResultHandlers loginResults_;
    MainWindowResultHandlers mainWindowResults_;
    HomeResultHandlers homeResults_;
    NavigatorResultHandlers navigatorResults_;
    BrowseResultHandlers browseResults_;
    TaskListResultHandlers taskListResults_;
    BackupResultHandlers backupResults_;
    SaveResultHandlers saveResults_;
    DetailResultHandlers detailResults_;
    DeviceResultHandlers deviceResults_;
    PlayerResultHandlers playerResults_;
    UpgradeResultHandlers upgradeResults_;
    RoutineResultHandlers routineResults_;
    ResultRoutes results_;
    const ResultRoutes* resultsBefore_ = nullptr;
};
