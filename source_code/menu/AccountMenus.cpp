// Tray, user and navigator menus, and the account switch.

#include "menu/AccountMenus.h"

#include "about/AboutWindow.h"
#include "about/DownloadAppQRcodeUI.h"
#include "dispatch/ProcessUIHelper.h"
#include "dispatch/ShellShutdown.h"
#include "store/DBHelper.h"
#include "menu/MenuFamily.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIWin32.h"
#include "setting/SettingWindow.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonWindowButtons.h"

// Stays 1 until the UserIconMenuUI constructor runs, which happens on the first getInstance call;
// from then on it holds the index read at that moment.
int UserIconMenuUI::dpiIndex = 1;

namespace {

// Pixels from the user control's top to the user menu's top, by DPI index.
constexpr int kUserMenuOffset[9] = {55, 60, 75, 90, 105, 120, 135, 150, 180};
constexpr int kNavigatorMenuWidth = 160;

// Each popup clears the menu and builds its rows again with this, so a row never outlives the
// popup that added it.
CommonMenuButton* newRow(const wchar_t* text, void (*onClick)(void*))
{
    auto* row = new CommonMenuButton();
    row->label->SetText(text);
    row->onClick = onClick;
    return row;
}

// Fits quitApplication to the row handler signature; the context pointer is ignored.
void quitRow(void*) { quitApplication(); }

// Only CommonMenuButton items are counted, so index means the n-th button, not the n-th list item;
// an index past the last button gives nullptr.
CommonMenuButton* rowOf(const CommonMenuUI& menu, int index)
{
    int seen = 0;
    for (int i = 0; i < menu.list->GetCount(); ++i) {
        auto* row = dynamic_cast<CommonMenuButton*>(menu.list->GetItemAt(i));
        if (row && seen++ == index) return row;
    }
    return nullptr;
}

// A menu that opened a window hides itself; clearing the flag first keeps
// its focus-loss hook from running.
void hideMenu(CommonMenuUI& menu)
{
    menu.shown = false;
    menu.ShowWindow(false, false);
}

}  // namespace


// Built on the first call and kept for the program's life; later calls return the same menu.
TrayMenuUI* TrayMenuUI::getInstance()
{
    static TrayMenuUI* menu = new TrayMenuUI();
    return menu;
}

namespace {
struct TrayRow {
    const wchar_t* text;
    void (*onClick)(void*);
};
// This order fixes the host command numbers: the first row is command 1, the last is command 3.
const TrayRow kTrayRows[] = {{L"显示主窗口", &showMainWindowFromTray}, {L"切换账号", &switchAccount}, {L"退出", &quitRow}};
}  // namespace

void TrayMenuUI::popup()
{
    clear();
    // clear() runs first so that repeated popups do not pile up copies of the rows.
    for (const TrayRow& row : kTrayRows) addItem(newRow(row.text, row.onClick));
    CommonMenuUI::popup(-1, -1);
}

std::vector<TrayMenuRow> TrayMenuUI::hostRows()
{
    std::vector<TrayMenuRow> rows;
    UINT command = 0;
    // command is incremented before use, so the rows get 1, 2 and 3, and 0 never names a row.
    for (const TrayRow& row : kTrayRows) rows.push_back(TrayMenuRow{row.text, ++command});
    return rows;
}

bool TrayMenuUI::runHostRow(UINT command)
{
    // Commands 0 and 4 fail this check; command 2 runs kTrayRows[1], switchAccount, with a null
    // context that every row handler ignores.
    if (command < 1 || command > std::size(kTrayRows)) return false;
    kTrayRows[command - 1].onClick(nullptr);
    return true;
}

CommonMenuButton* TrayMenuUI::rowAt(int index) { return rowOf(*this, index); }

UserIconMenuUI::UserIconMenuUI() { dpiIndex = getDpiScaleIndex(); }

UserIconMenuUI* UserIconMenuUI::getInstance()
{
    static UserIconMenuUI* menu = new UserIconMenuUI();
    return menu;
}

int UserIconMenuUI::offsetBelowControl(int index) { return dpiValueAt(kUserMenuOffset, index); }

void UserIconMenuUI::popup()
{
    clear();
    addItem(newRow(L"下载手机APP", &UserIconMenuUI::onDownloadApp));
    addItem(newRow(AboutWindow::windowText().c_str(), &UserIconMenuUI::onAbout));
    addSeparator();
    addItem(newRow(L"切换账号", &switchAccount));
    addItem(newRow(L"设置", &UserIconMenuUI::onSettings));
    addItem(newRow(L"退出", &quitRow));
    // Stays at -1, -1 (shown at the cursor) when the main window gives no origin for the user
    // control.
    int x = -1, y = -1;
    POINT origin;
    if (MenuFamily::context().mainWindow.userControlOrigin(origin)) {
        x = origin.x;
        // The menu's left edge lines up with the control; with an offset of 60 and the control's
        // top at y = 10, the menu's top is at 70.
        y = origin.y + offsetBelowControl(dpiIndex);
    }
    CommonMenuUI::popup(x, y);
}

CommonMenuButton* UserIconMenuUI::rowAt(int index) { return rowOf(*this, index); }

// Unlike About and Settings, this handler leaves the menu shown.
void UserIconMenuUI::onDownloadApp(void*) { DownloadAppQRcodeUI::getInstance()->showAndActivate(); }

void UserIconMenuUI::onAbout(void*)
{
    AboutWindow::getInstance()->showAndActivate();
    // The handler is static and has no this, so it reaches the menu through the singleton.
    hideMenu(*getInstance());
}

void UserIconMenuUI::onSettings(void*)
{
    SettingWindow::getInstance()->showAndActivate();
    hideMenu(*getInstance());
}

NavigatorNodeMenu::NavigatorNodeMenu() { width = kNavigatorMenuWidth; }

NavigatorNodeMenu* NavigatorNodeMenu::getInstance()
{
    static NavigatorNodeMenu* menu = new NavigatorNodeMenu();
    return menu;
}

void NavigatorNodeMenu::addHiddenNodes(const std::vector<NavigatorMenuNode>& hiddenNodes,
                                       void (*onNodeClick)(void* node))
{
    for (const NavigatorMenuNode& node : hiddenNodes) {
        auto* row = newRow(node.name.c_str(), onNodeClick);
        // The node travels as the row's click context, and onNodeClick receives it as its
        // argument.
        row->onClickContext = node.node;
        // The fixed width cuts long names; the tooltip has them whole.
        row->label->SetToolTip(node.name.c_str());
        // No check-mark cell in this menu: the name starts at the inset.
        if (CControlUI* cell = cellOf(row->checkMark->GetParent())) cell->SetVisible(false);
        addItem(row);
    }
}

void NavigatorNodeMenu::popup(const std::vector<NavigatorMenuNode>& hiddenNodes, void (*onNodeClick)(void* node))
{
    clear();
    addHiddenNodes(hiddenNodes, onNodeClick);
    CommonMenuUI::popup(-1, -1);
}

CommonMenuButton* NavigatorNodeMenu::rowAt(int index) { return rowOf(*this, index); }

// Asks rowOf for index 0, 1, 2 and so on until it gets nullptr; each call scans the list from its
// start.
int NavigatorNodeMenu::rowCount() const
{
    int n = 0;
    while (rowOf(*this, n)) ++n;
    return n;
}

void showMainWindowFromTray(void*) { MenuFamily::context().mainWindow.showMainWindow(); }

void switchAccount(void*)
{
    const WindowContext& context = MenuFamily::context();
    // The flag is stored before quitting so the next start can read it; restartRequested is set
    // only after quitApplication has returned.
    context.store.setRestartFlag();
    quitApplication();
    context.dispatcher.restartRequested = 1;
}
