// The tray and user menus: their rows, where the user menu opens, the rows
// that open windows, and the two ways out (quit, and switch account with
// its restart into the login window).
#include "MenuTestSupport.h"

#include "about/AboutWindow.h"
#include "results/TaskIds.h"
#include "about/DownloadAppQRcodeUI.h"
#include "main_window/MainBar.h"
#include "main_window/MainWindow.h"
#include "menu/AccountMenus.h"
#include "menu/MenuFamily.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UITray.h"
#include "setting/SettingWindow.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonWindowButtons.h"

#include "support/HostFakes.h"
#include "support/KeyPress.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// The exit code of the message loop when a quit was already asked for; 99
// when nothing asked and the guard had to end it.
int RunLoopOnce()
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    const int code = CPaintManagerUI::MessageLoop();
    guard.stop();
    return code;
}

// Row texts in order, with "-" for a separator.
std::vector<std::wstring> rowTexts(const CommonMenuUI& menu)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < menu.list->GetCount(); ++i) {
        auto* row = dynamic_cast<CommonMenuButton*>(menu.list->GetItemAt(i));
        texts.push_back(row ? std::wstring(row->label->GetText()) : L"-");
    }
    return texts;
}

// The main window as the menus' host: where it says the badge is (nowhere
// while `hasOrigin` is false), and how often it was asked to show itself.
class BadgeHost final : public qmtest::ForwardingMainWindow {
public:
    bool userControlOrigin(POINT& origin) override
    {
        origin = controlOrigin;
        return hasOrigin;
    }
    void showMainWindow() override { ++shown; }
    POINT controlOrigin{};
    bool hasOrigin = true;
    int shown = 0;
};

class AccountMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        menutest::App();
        DBHelper::getInstance().checkRestartFlag(true);
        ProcessUIHelper::getInstance().restartRequested = 0;
    }
    void TearDown() override
    {
        ProcessUIHelper::getInstance().restartRequested = 0;
        SetCursorPosOverride(nullptr);
    }
};

TEST_F(AccountMenusTest, RowsOfTrayAndUserMenus)
{
    TrayMenuUI::getInstance()->popup();
    UserIconMenuUI::getInstance()->popup();
    const struct {
        CommonMenuUI* menu;
        std::vector<std::wstring> rows;
    } cases[] = {
        {TrayMenuUI::getInstance(), {L"显示主窗口", L"切换账号", L"退出"}},
        {UserIconMenuUI::getInstance(), {L"下载手机APP", L"关于\"Orvanta\"", L"-", L"切换账号", L"设置", L"退出"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rowTexts(*c.menu), c.rows);
        EXPECT_EQ(c.menu->width, CommonMenuUI::menuWidth(getDpiScaleIndex()));
        // Each row keeps an empty check-mark cell before its text.
        for (int i = 0; i < c.menu->list->GetCount(); ++i) {
            auto* row = dynamic_cast<CommonMenuButton*>(c.menu->list->GetItemAt(i));
            if (!row) continue;
            EXPECT_TRUE(cellOf(row->checkMark->GetParent())->IsVisible());
            EXPECT_FALSE(row->checkMark->IsVisible());
        }
    }
    // The About row and the About window's title are one text.
    EXPECT_EQ(std::wstring(UserIconMenuUI::getInstance()->rowAt(1)->label->GetText()),
              std::wstring(AboutWindow::getInstance()->titleLabel->GetText()));
}

TEST_F(AccountMenusTest, EscapeHidesTheTrayAndUserMenusWhichOpenAgainWithQuit)
{
    const std::pair<CommonMenuUI*, void (*)()> menus[] = {
        {TrayMenuUI::getInstance(), [] { TrayMenuUI::getInstance()->popup(); }},
        {UserIconMenuUI::getInstance(), [] { UserIconMenuUI::getInstance()->popup(); }},
    };
    for (auto [menu, open] : menus) {
        const HWND hwnd = menu->GetHWND();
        for (int round = 0; round < 2; ++round) {
            open();
            ASSERT_TRUE(IsWindowVisible(hwnd)) << round;
            ASSERT_TRUE(qmtest::pressKey(hwnd, Qt::Key_Escape)) << round;
            EXPECT_FALSE(IsWindowVisible(hwnd)) << round;
            EXPECT_FALSE(menu->shown) << round;
        }
        open();
        EXPECT_EQ(menu->GetHWND(), hwnd);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        ASSERT_FALSE(rowTexts(*menu).empty());
        EXPECT_EQ(rowTexts(*menu).back(), L"退出");
        menu->GetPaintManager().UpdateLayout();
        const RECT last = menu->list->GetItemAt(menu->list->GetCount() - 1)->GetPos();
        EXPECT_GT(last.bottom, last.top);
        ::ShowWindow(hwnd, SW_HIDE);
        menu->shown = false;
    }
}

TEST_F(AccountMenusTest, UserMenuOpensBelowTheUserControlByDpiIndex)
{
    BadgeHost host;
    qmtest::FamilyInFront<MenuFamily> menus(qmtest::shellContextWith(host));
    host.controlOrigin = MakePoint(37, 0);
    UserIconMenuUI* menu = UserIconMenuUI::getInstance();
    const int kept = UserIconMenuUI::dpiIndex;
    for (auto [index, offset] : {std::pair{1, 55}, std::pair{9, 180}}) {
        UserIconMenuUI::dpiIndex = index;
        menu->popup();
        EXPECT_EQ(menu->position.x, 37) << index;
        EXPECT_EQ(menu->position.y, offset) << index;
    }
    UserIconMenuUI::dpiIndex = kept;

    // Without a main window the menu opens at the cursor.
    host.hasOrigin = false;
    POINT cursor = MakePoint(50, 60);
    SetCursorPosOverride(&cursor);
    menu->popup();
    EXPECT_EQ(menu->position.x, 50);
    EXPECT_EQ(menu->position.y, 60);
}

TEST_F(AccountMenusTest, TheMainWindowPlacesTheUserMenuAndShowsItself)
{
    MainWindow* main = MainWindow::getInstance();
    main->initLayout();
    main->showAndActivate();
    MoveWindow(main->GetHWND(), 40, 30, 1000, 700, TRUE);
    UserIconNameUI* badge = UserIconNameUI::getInstance();
    ASSERT_TRUE(shelltest::WaitFor([&] { return badge->GetPos().left > 0; }));
    // The badge 100 pixels from the desktop's left, so the menu fits beside it.
    MoveWindow(main->GetHWND(), 100 - badge->GetPos().left, 0, 1000, 700, TRUE);
    RECT window;
    ASSERT_TRUE(GetWindowRect(main->GetHWND(), &window));
    UserIconMenuUI* menu = UserIconMenuUI::getInstance();
    badge->OnClick();
    EXPECT_TRUE(menu->shown);
    EXPECT_EQ(menu->position.x, window.left + badge->GetPos().left);
    EXPECT_EQ(menu->position.y,
              window.top + badge->GetPos().top + UserIconMenuUI::offsetBelowControl(UserIconMenuUI::dpiIndex));

    ::ShowWindow(main->GetHWND(), SW_HIDE);
    TrayMenuUI::getInstance()->popup();
    TrayMenuUI::getInstance()->rowAt(0)->OnClick();
    EXPECT_TRUE(IsWindowVisible(main->GetHWND()));
    ::ShowWindow(main->GetHWND(), SW_HIDE);
}

// The bar's close button and Alt+F4 close the main window alike: hidden when
// a tray icon can bring it back, minimised when the desktop has no tray (it
// stayed hidden for good before, with nothing left to reach it by). The
// tray is asked at each click: one that went away or came after the start
// is honoured.
std::atomic<bool> g_trayNow{false};

TEST_F(AccountMenusTest, TheCloseButtonDoesWhatAltF4DoesWithAndWithoutATray)
{
    MainWindow* main = MainWindow::getInstance();
    main->initLayout();
    SetTrayAvailabilityProbe([] { return g_trayNow.load(); });
    HWND h = main->GetHWND();
    // The tray comes after the start, goes, and comes again.
    for (const bool tray : {true, false, true}) {
        for (const bool altF4 : {false, true}) {
            SCOPED_TRACE(std::string(tray ? "tray" : "no tray") + (altF4 ? ", Alt+F4" : ", close button"));
            g_trayNow = tray;
            ::ShowWindow(h, SW_SHOWNORMAL);
            ASSERT_TRUE(IsWindowVisible(h) && !IsIconic(h));
            if (altF4)
                SendMessageW(h, WM_CLOSE, 0, 0);
            else
                main->mainBar->closeButton->OnClick();
            ASSERT_TRUE(IsWindow(h));
            if (tray) {
                EXPECT_FALSE(IsWindowVisible(h));
                // The tray menu's first row brings it back.
                TrayMenuUI::getInstance()->popup();
                TrayMenuUI::getInstance()->rowAt(0)->OnClick();
            } else {
                EXPECT_TRUE(IsWindowVisible(h));
                EXPECT_TRUE(IsIconic(h));
                // The task bar brings it back.
                main->showAndActivate();
            }
            EXPECT_TRUE(IsWindowVisible(h) && !IsIconic(h));
        }
    }
    SetTrayAvailabilityProbe(nullptr);
    ::ShowWindow(h, SW_HIDE);
}

TEST_F(AccountMenusTest, EachRowReachesItsWindow)
{
    UserIconMenuUI* user = UserIconMenuUI::getInstance();
    const struct {
        int row;
        WindowBaseUI* window;
        bool menuHidesItself;
    } cases[] = {
        {0, DownloadAppQRcodeUI::getInstance(), false},
        {1, AboutWindow::getInstance(), true},
        {3, SettingWindow::getInstance(), true},
    };
    for (const auto& c : cases) {
        ::ShowWindow(c.window->GetHWND(), SW_HIDE);
        user->popup();
        ASSERT_TRUE(user->shown);
        user->rowAt(c.row)->OnClick();
        EXPECT_TRUE(IsWindowVisible(c.window->GetHWND())) << c.row;
        if (c.menuHidesItself) {
            EXPECT_FALSE(user->shown) << c.row;
        }
        ::ShowWindow(c.window->GetHWND(), SW_HIDE);
    }

    BadgeHost host;
    qmtest::FamilyInFront<MenuFamily> menus(qmtest::shellContextWith(host));
    TrayMenuUI::getInstance()->popup();
    TrayMenuUI::getInstance()->rowAt(0)->OnClick();
    EXPECT_EQ(host.shown, 1);
}

// A tray host that shows the icon's menu itself (a StatusNotifierItem host)
// gets the tray menu's rows; the row chosen there reaches the main window
// and does what the tray menu's row does.
TEST_F(AccountMenusTest, TheTrayHostsMenuHasTheTrayMenusRowsAndTheirActions)
{
    TrayMenuUI::getInstance()->popup();
    std::vector<std::wstring> hostTexts;
    for (const TrayMenuRow& row : TrayMenuUI::hostRows()) hostTexts.push_back(row.text);
    EXPECT_EQ(hostTexts, rowTexts(*TrayMenuUI::getInstance()));

    MainWindow* main = MainWindow::getInstance();
    main->initLayout();
    BadgeHost host;
    qmtest::FamilyInFront<MenuFamily> menus(qmtest::shellContextWith(host));
    SendMessageW(main->GetHWND(), WM_COMMAND, 1, 0);
    EXPECT_EQ(host.shown, 1);
    SendMessageW(main->GetHWND(), WM_COMMAND, 3, 0);
    EXPECT_EQ(RunLoopOnce(), 0) << "退出 from the host's menu did not end the loop";
    EXPECT_EQ(ProcessUIHelper::getInstance().restartRequested.load(), 0);
    EXPECT_FALSE(TrayMenuUI::runHostRow(0));
    EXPECT_FALSE(TrayMenuUI::runHostRow(4));
    EXPECT_EQ(host.shown, 1);
}

TEST_F(AccountMenusTest, TheDispatcherOpensTheTrayMenu)
{
    TrayMenuUI* tray = TrayMenuUI::getInstance();
    tray->clear();
    tray->shown = false;
    TaskPayload none;
    shelltest::SendFromWorker(TASK_SHOW_TRAY_MENU, none);
    EXPECT_TRUE(tray->shown);
    EXPECT_EQ(rowTexts(*tray), (std::vector<std::wstring>{L"显示主窗口", L"切换账号", L"退出"}));
}

TEST_F(AccountMenusTest, QuitEndsTheLoopWithoutARestart)
{
    TrayMenuUI::getInstance()->popup();
    UserIconMenuUI::getInstance()->popup();
    for (CommonMenuButton* quit : {TrayMenuUI::getInstance()->rowAt(2), UserIconMenuUI::getInstance()->rowAt(4)}) {
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(std::wstring(quit->label->GetText()), L"退出");
        quit->OnClick();
        EXPECT_EQ(RunLoopOnce(), 0);
        EXPECT_EQ(ProcessUIHelper::getInstance().restartRequested.load(), 0);
        EXPECT_FALSE(DBHelper::getInstance().checkRestartFlag(true));
    }
}

TEST_F(AccountMenusTest, SwitchAccountFromTrayAndUserMenuAlike)
{
    TrayMenuUI::getInstance()->popup();
    UserIconMenuUI::getInstance()->popup();
    for (CommonMenuButton* row : {TrayMenuUI::getInstance()->rowAt(1), UserIconMenuUI::getInstance()->rowAt(2)}) {
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(std::wstring(row->label->GetText()), L"切换账号");
        row->OnClick();
        EXPECT_EQ(RunLoopOnce(), 0);
        EXPECT_EQ(ProcessUIHelper::getInstance().restartRequested.load(), 1);
        EXPECT_TRUE(DBHelper::getInstance().checkRestartFlag(true));
        ProcessUIHelper::getInstance().restartRequested = 0;
    }
}

}  // namespace
