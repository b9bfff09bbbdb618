// The window context and every window family, made once by main() (tests
// make one for the whole test program): the context refers to the hosts the
// families implement, and each family is handed the context when it is
// made. Lives until the program's last window is gone.
#pragma once

#include "backup/BackupFamily.h"
#include "browse/BrowseFamily.h"
#include "device/DeviceFamily.h"
#include "helper/WindowLinks/WindowContext.h"
#include "home/HomeFamily.h"
#include "main_window/MainWindowFamily.h"
#include "menu/MenuFamily.h"
#include "navigator/NavigatorFamily.h"
#include "save/SaveFamily.h"
#include "helper/UiRoutines/DesktopClipboard.h"
#include "shell/ShellDeviceCards.h"
#include "shell/ShellDeviceWindows.h"
#include "task/TaskFamily.h"

class WindowShell {
public:
    WindowShell(ProcessHelper& engine, DBHelper& store, ProcessUIHelper& dispatcher);
    ~WindowShell();
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;

    const WindowContext& context() const { return context_; }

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
    TaskFamily task_;
    SaveFamily save_;
    BackupFamily backup_;
    DeviceFamily device_;
};
