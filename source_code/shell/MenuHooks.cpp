/*
 * Hands the account menus their way into the shell: four plain functions reach the existing main
 * window, the user badge's screen position, quitting and the restart flag, and are packed into one
 * hooks record passed in a single call.
 */
#include "shell/MenuHooks.h"

#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "login/LoginWindow.h"
#include "main_window/MainBar.h"
#include "main_window/MainWindow.h"
#include "menu/AccountMenus.h"
#include "platform/ui/UIWin32.h"

namespace {

void showMainWindow()
{
    if (MainWindow* main = MainWindow::existingInstance()) main->showAndActivate();
}

// False when there is no main window, it has no handle, or its rectangle cannot be read. Otherwise
// the badge's rectangle, which is relative to the window, is shifted by the window's top-left
// corner in screen coordinates: a window at (100, 50) and a badge at (20, 8) give (120, 58).
bool userControlOrigin(POINT* origin)
{
    MainWindow* main = MainWindow::existingInstance();
    RECT window;
    if (!main || !main->GetHWND() || !GetWindowRect(main->GetHWND(), &window)) return false;
    const RECT& control = UserIconNameUI::getInstance()->GetPos();
    origin->x = window.left + control.left;
    origin->y = window.top + control.top;
    return true;
}

void setRestartRequested() { ProcessUIHelper::getInstance().restartRequested = 1; }

}  // namespace

void InstallAccountMenuHooks()
{
    AccountMenuHooks hooks;
    hooks.showMainWindow = &showMainWindow;
    hooks.userControlOrigin = &userControlOrigin;
    hooks.quitApplication = &quitApplication;
    hooks.setRestartRequested = &setRestartRequested;
    SetAccountMenuHooks(hooks);
}
