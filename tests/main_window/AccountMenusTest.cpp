// The tray and user menus end the program through the quit message; switch
// account also asks for a restart that skips one automatic login.
#include "helper/ProcessUIHelper/ShellTestSupport.h"

#include "helper/dbhelper/DBHelper.h"
#include "main_window/AccountMenus.h"
#include "platform/ui/UIManager.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The exit code of the message loop when a quit was already asked for; 99
// when nothing asked and the guard had to end it.
int RunLoopOnce()
{
    // The guard posts exit code 99 after 20 seconds, so a click that never asks to quit fails the
    // test rather than hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    // MessageLoop returns the code given to exit; a quit already posted by the click ends it at
    // once with 0.
    const int code = CPaintManagerUI::MessageLoop();
    guard.stop();
    return code;
}

class AccountMenusTest : public ::testing::Test {
protected:
    // Each test starts with a result window and the main tables. Upgrade runs only when
    // createMainTables reports success. The restart flag is read here before any click, and
    // restartRequested is zeroed here and in TearDown, so the values checked after a click come
    // from that click alone.
    void SetUp() override
    {
        shelltest::App();
        ASSERT_TRUE(ProcessUIHelper::getInstance().createResultWindow());
        DBHelper& db = DBHelper::getInstance();
        if (db.createMainTables()) db.upgradeMainTables();
        db.checkRestartFlag(true);
        ProcessUIHelper::getInstance().restartRequested = 0;
    }
    void TearDown() override { ProcessUIHelper::getInstance().restartRequested = 0; }
};

TEST_F(AccountMenusTest, QuitEndsTheLoopWithoutARestart)
{
    // Both menus go through their common base; the downcast picks each menu's row layout: quit is
    // the tray's third row and the user menu's second.
    for (CommonMenuUI* menu : {static_cast<CommonMenuUI*>(TrayMenuUI::getInstance()),
                               static_cast<CommonMenuUI*>(UserIconMenuUI::getInstance())}) {
        CommonMenuButton* quit = nullptr;
        if (auto* tray = dynamic_cast<TrayMenuUI*>(menu)) {
            tray->popup();
            // Checking the tray's first row stops the test before a wrong row is clicked if the
            // order shifts.
            ASSERT_EQ(std::wstring(tray->rowAt(0)->label->GetText()), L"显示主窗口");
            quit = tray->rowAt(2);
        } else {
            auto* user = static_cast<UserIconMenuUI*>(menu);
            user->popup();
            quit = user->rowAt(1);
        }
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(std::wstring(quit->label->GetText()), L"退出");
        quit->OnClick();
        // 0 means the click itself asked the loop to end; 99 would mean only the guard did.
        EXPECT_EQ(RunLoopOnce(), 0);
        EXPECT_EQ(ProcessUIHelper::getInstance().restartRequested.load(), 0);
        EXPECT_FALSE(DBHelper::getInstance().checkRestartFlag(true));
    }
}

TEST_F(AccountMenusTest, SwitchAccountAsksForARestart)
{
    TrayMenuUI::getInstance()->popup();
    UserIconMenuUI::getInstance()->popup();
    // Switch account is the tray's second row and the user menu's first.
    for (CommonMenuButton* row : {TrayMenuUI::getInstance()->rowAt(1), UserIconMenuUI::getInstance()->rowAt(0)}) {
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(std::wstring(row->label->GetText()), L"切换账号");
        row->OnClick();
        EXPECT_EQ(RunLoopOnce(), 0);
        EXPECT_EQ(ProcessUIHelper::getInstance().restartRequested.load(), 1);
        EXPECT_TRUE(DBHelper::getInstance().checkRestartFlag(true));
        // Zeroed after each row, so the next click must raise the count to exactly 1 on its own.
        ProcessUIHelper::getInstance().restartRequested = 0;
    }
}

}  // namespace
