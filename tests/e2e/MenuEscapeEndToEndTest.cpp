// Pop-up menus in the real client on a real X server: the file menu and the
// user menu are closed with the Esc key and open again with their rows, and
// the user menu's 退出 still ends the client; a menu stays up when the
// window manager moves the focus under it, and a click outside closes it.
#include "e2e/E2eSession.h"
#include "e2e/SignInRoad.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

using namespace e2e;

const char* const kMenuSampleFile = "说明.txt";

class MenuEscapeEndToEndTest : public ::testing::Test {
protected:
    MenuEscapeEndToEndTest() : world(96) {}
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(world.open(error)) << error;
    }
    void TearDown() override { world.close(HasFailure()); }

    std::optional<Rect> waitText(const QString& text, int limitMs = 60000)
    {
        return world.waitFor([&](const Screen& s) { return s.texted(kMainTitle, text); }, limitMs);
    }
    bool key(const char* name) { return world.xdo({"key", "--delay", "60", name}); }
    // Esc closes the menu that shows `row`.
    void escapeCloses(const char* row)
    {
        ASSERT_TRUE(key("Escape"));
        EXPECT_TRUE(WaitUntil([&] { return !ShownMenuRow(row)(world.screen()); }, 20000)) << "Esc left the menu with " << row;
    }

    void signInAndOpenPrivateSpace()
    {
        StartAndSignIn(world);
        if (HasFatalFailure()) return;
        OpenPrivateSpace(world, QString::fromUtf8(kMenuSampleFile));
    }

    World world;
};

TEST_F(MenuEscapeEndToEndTest, MenusClosedWithEscOpenAgainWithTheirRows)
{
    signInAndOpenPrivateSpace();
    if (HasFatalFailure()) return;

    // The file menu: right click, Esc, and again; it shows its rows each time.
    for (int round = 0; round < 3; ++round) {
        std::optional<Rect> file = waitText(QString::fromUtf8(kMenuSampleFile));
        ASSERT_TRUE(file);
        ASSERT_TRUE(world.rightClickIn(kMainTitle, *file));
        // Esc goes to the window that holds the keyboard: the menu, once the
        // window manager gave it the focus.
        ASSERT_TRUE(world.waitMenuRow("下载")) << "no menu holding the keyboard on the file, round " << round;
        // The probe may catch the menu between two of its rows: wait for the row.
        EXPECT_TRUE(world.waitFor(ShownMenuRow("重命名"), 20000)) << round;
        if (round == 2) {
            EXPECT_TRUE(world.shot(ScreenshotDir("e2e") + "/file_menu_after_esc_dpi1.png", QString()));
        }
        escapeCloses("下载");
        if (HasFatalFailure()) return;
    }

    // The user menu: Esc, then open again: 退出 is there and ends the client.
    for (int round = 0; round < 2; ++round) {
        std::optional<Rect> badge = world.waitFor([](const Screen& s) { return s.named(kMainTitle, "userBadge"); });
        ASSERT_TRUE(badge);
        ASSERT_TRUE(world.click(*badge));
        ASSERT_TRUE(world.waitMenuRow("退出")) << "no user menu holding the keyboard, round " << round;
        if (round == 0) escapeCloses("退出");
        if (HasFatalFailure()) return;
    }
    std::optional<Rect> quit = world.waitMenuRow("退出");
    ASSERT_TRUE(quit) << "no user menu holding the keyboard";
    ASSERT_TRUE(world.click(*quit));
    std::optional<int> status = world.client.waitExit(90000);
    ASSERT_TRUE(status) << "the client did not end after quit";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
}

// The window manager hands the focus back to a window a moment after another
// one closed; a menu opened in that moment used to lose the focus it had just
// been given and close under the user's click. The focus is moved to the
// main window under an open menu here: the menu stays, and its row acts.
TEST_F(MenuEscapeEndToEndTest, AMenuOutlastsTheFocusMovingUnderItAndClosesOnAClickOutside)
{
    signInAndOpenPrivateSpace();
    if (HasFatalFailure()) return;
    const QString sample = QString::fromUtf8(kMenuSampleFile);

    std::optional<Rect> file = waitText(sample);
    ASSERT_TRUE(file);
    ASSERT_TRUE(world.rightClickIn(kMainTitle, *file));
    ASSERT_TRUE(world.waitMenuRow("重命名")) << "no file menu";
    ASSERT_TRUE(world.xdo({"search", "--name", "^" + kMainTitle.toStdString() + "$", "windowfocus", "--sync"}));
    EXPECT_FALSE(WaitUntil([&] { return !ShownMenuRow("重命名")(world.screen()); }, 1500))
        << "the menu closed when the focus moved under it";
    ASSERT_TRUE(world.clickMenuRow("重命名")) << "the menu's row took no click after the focus moved";
    ASSERT_TRUE(waitText(QStringLiteral("说明"), 20000)) << "重命名 opened no edit";
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(world.waitFor([&](const Screen& s) { return s.texted(kMainTitle, sample); }, 20000));

    // A click outside every menu (on the window's title) closes the menu.
    file = waitText(sample);
    ASSERT_TRUE(file);
    ASSERT_TRUE(world.rightClickIn(kMainTitle, *file));
    ASSERT_TRUE(world.waitMenuRow("下载")) << "no file menu the second time";
    const std::optional<Rect> main = world.windowRect(kMainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(world.click(Rect{main->x + main->w / 2, main->y + 8, 2, 2}));
    EXPECT_TRUE(WaitUntil([&] { return !ShownMenuRow("下载")(world.screen()); }, 20000))
        << "a click outside left the menu up";
}

}  // namespace
