// Tray and user menus: show the main window, switch account, quit.

#include "main_window/AccountMenus.h"

#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/dbhelper/DBHelper.h"
#include "login/LoginWindow.h"
#include "main_window/MainBar.h"
#include "main_window/MainWindow.h"
#include "net/P2pTunnel.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIWin32.h"
#include "ui/base/WindowBaseUI.h"

namespace {

// Pixels from the badge's top to the user menu's top, by DPI index 1..9.
constexpr int kUserMenuOffset[9] = {55, 60, 75, 90, 105, 120, 135, 150, 180};

// Builds one row with its caption and click handler. The caller hands the row to addItem, which
// puts it into the list that rowOf later walks.
CommonMenuButton* newRow(const wchar_t* text, void (*onClick)(void*))
{
    auto* row = new CommonMenuButton();
    row->label->SetText(text);
    row->onClick = onClick;
    return row;
}

void quitRow(void*) { quitApplication(); }

// Counts only the items that are CommonMenuButton rows, so any other item in the list does not
// shift the index. With items [row, other, row], index 1 gives the third item. An index that is
// negative or too large gives nullptr.
CommonMenuButton* rowOf(CommonMenuUI& menu, int index)
{
    int seen = 0;
    for (int i = 0; i < menu.list->GetCount(); ++i) {
        auto* row = dynamic_cast<CommonMenuButton*>(menu.list->GetItemAt(i));
        if (row && seen++ == index) return row;
    }
    return nullptr;
}

}  // namespace

TrayMenuUI* TrayMenuUI::getInstance()
{
    static TrayMenuUI* menu = new TrayMenuUI();
    return menu;
}

void TrayMenuUI::popup()
{
    // Clearing first keeps repeated popups from stacking a second set of rows under the first.
    clear();
    addItem(newRow(L"显示主窗口", &showMainWindowFromTray));
    addItem(newRow(L"切换账号", &switchAccount));
    addItem(newRow(L"退出", &quitRow));
    CommonMenuUI::popup(-1, -1);
}

CommonMenuButton* TrayMenuUI::rowAt(int index) { return rowOf(*this, index); }

UserIconMenuUI* UserIconMenuUI::getInstance()
{
    static UserIconMenuUI* menu = new UserIconMenuUI();
    return menu;
}

void UserIconMenuUI::popup()
{
    clear();
    addItem(newRow(L"切换账号", &switchAccount));
    addItem(newRow(L"退出", &quitRow));
    // Both coordinates stay -1 when the main window, its handle or its rectangle is missing, and
    // the menu is then shown the same way as the tray menu.
    int x = -1, y = -1;
    MainWindow* main = MainWindow::existingInstance();
    UserIconNameUI* badge = UserIconNameUI::getInstance();
    RECT window;
    if (main && main->GetHWND() && GetWindowRect(main->GetHWND(), &window)) {
        const RECT& r = badge->GetPos();
        const int index = getDpiScaleIndex();
        x = window.left + r.left;
        // A DPI index outside 1..9 counts as 1, which gives 55 px. Index 3 gives
        // kUserMenuOffset[2], which is 75 px below the badge's top.
        y = window.top + r.top + kUserMenuOffset[(index >= 1 && index <= 9 ? index : 1) - 1];
    }
    CommonMenuUI::popup(x, y);
}

CommonMenuButton* UserIconMenuUI::rowAt(int index) { return rowOf(*this, index); }

void showMainWindowFromTray(void*)
{
    if (MainWindow* main = MainWindow::existingInstance()) main->showAndActivate();
}

void switchAccount(void*)
{
    // PostQuitMessage only queues the quit, so restartRequested is still set before the message
    // loop ends.
    DBHelper::getInstance().setRestartFlag();
    stopP2pTunnel();
    PostQuitMessage(0);
    ProcessUIHelper::getInstance().restartRequested = 1;
}
