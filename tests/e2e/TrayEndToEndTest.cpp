// The tray icon in the real client on a real X server with a tray host from
// Debian (trayer, an XEmbed system tray): the client's icon is embedded in
// a tray started after the client, again after the tray restarts, and in a
// tray started before the client; a right click on it opens the tray menu
// with 退出.
#include "e2e/E2eSession.h"
#include "e2e/SignInRoad.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace e2e;

class TrayEndToEndTest : public ::testing::Test {
protected:
    TrayEndToEndTest() : world(96) {}
    void SetUp() override
    {
#ifndef TRAYER_PATH
        GTEST_SKIP() << "no tray host (trayer) installed";
#else
        std::string error;
        ASSERT_TRUE(world.open(error)) << error;
#endif
    }
    void TearDown() override
    {
        tray.stop();
        world.close(HasFailure());
    }

    // A program's standard output ("" when it failed).
    std::string output(const std::vector<std::string>& argv)
    {
        const fs::path log = world.root / "logs" / "capture.txt";
        std::error_code ec;
        fs::remove(log, ec);
        return RunToEnd(argv, {{"DISPLAY", world.display}}, log) ? ReadText(log) : std::string();
    }
    // The window ids (decimal) a search printed.
    static std::vector<unsigned long> ids(const std::string& text)
    {
        std::istringstream in(text);
        std::vector<unsigned long> out;
        for (std::string w; in >> w;)
            if (!w.empty() && w.size() < 12 && w.find_first_not_of("0123456789") == std::string::npos)
                out.push_back(std::stoul(w));
        return out;
    }
    bool startTray()
    {
#ifdef TRAYER_PATH
        return tray.start({TRAYER_PATH, "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200",
                           "--height", "32", "--SetDockType", "true"},
                          {{"DISPLAY", world.display}}, world.root / "logs" / "trayer.log");
#else
        return false;
#endif
    }
    // The client's window inside the tray host's window tree, as an X
    // window id in decimal; "" while there is none.
    std::string embeddedIcon()
    {
        if (tray.pid() <= 0 || world.client.pid() <= 0) return {};
        // The windows below the tray host's own (the lines of the tree after
        // the root's and the parent's).
        std::set<unsigned long> inTray;
        for (unsigned long top : ids(output({XDOTOOL_PATH, "search", "--pid", std::to_string(tray.pid())}))) {
            std::istringstream tree(output({"/usr/bin/xwininfo", "-tree", "-id", std::to_string(top)}));
            for (std::string line; std::getline(tree, line);) {
                const auto at = line.find("0x");
                if (at == std::string::npos || line.find("Root window id") != std::string::npos ||
                    line.find("Parent window id") != std::string::npos)
                    continue;
                const std::string hex = line.substr(at + 2, line.find_first_not_of("0123456789abcdef", at + 2) - at - 2);
                if (!hex.empty() && hex.size() <= 8) inTray.insert(std::stoul(hex, nullptr, 16));
            }
        }
        for (unsigned long w : ids(output({XDOTOOL_PATH, "search", "--pid", std::to_string(world.client.pid())})))
            if (inTray.count(w)) return std::to_string(w);
        return {};
    }
    // Right click on the embedded icon: the tray menu shows 退出. The tray
    // host with the icon in it and the menu are saved as pictures.
    void menuOpensFromTheIcon(const std::string& icon, const std::string& shotName)
    {
        for (unsigned long top : ids(output({XDOTOOL_PATH, "search", "--pid", std::to_string(tray.pid())})))
            if (RunToEnd({IMPORT_PATH, "-display", world.display, "-window", std::to_string(top),
                          ScreenshotDir("e2e") + "/" + shotName + "_host_dpi1.png"},
                         {}, world.root / "logs" / "import.log"))
                break;  // the host's shown window (the others are not mapped)
        ASSERT_TRUE(world.xdo({"mousemove", "--sync", "--window", icon, "8", "8", "click", "3"}));
        ASSERT_TRUE(world.waitFor(ShownMenuRow("退出"), 20000)) << "no tray menu from the icon";
        EXPECT_TRUE(ShownMenuRow("显示主窗口")(world.screen()));
        EXPECT_TRUE(world.shot(ScreenshotDir("e2e") + "/" + shotName + "_dpi1.png", QString()));
        ASSERT_TRUE(world.xdo({"key", "--delay", "60", "Escape"}));
        EXPECT_TRUE(WaitUntil([&] { return !ShownMenuRow("退出")(world.screen()); }, 20000)) << "Esc left the tray menu";
    }
    void signIn()
    {
        StartAndSignIn(world);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(world.waitFor([](const Screen& s) { return s.named(kMainTitle, "userBadge"); }, 120000))
            << "no main window";
    }
    std::string waitIcon()
    {
        std::string icon;
        WaitUntil([&] { return !(icon = embeddedIcon()).empty(); }, 60000);
        return icon;
    }

    World world;
    Child tray;
};

TEST_F(TrayEndToEndTest, ATrayStartedAfterTheClientAndRestartedShowsTheIcon)
{
    signIn();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(startTray());
    std::string icon = waitIcon();
    ASSERT_FALSE(icon.empty()) << "the icon did not reach a tray started after the client";
    menuOpensFromTheIcon(icon, "tray_after_client");
    if (HasFatalFailure()) return;

    // The tray host restarts: the icon comes back, and its menu works twice.
    tray.stop();
    ASSERT_TRUE(startTray());
    icon = waitIcon();
    ASSERT_FALSE(icon.empty()) << "the icon did not come back after the tray restarted";
    menuOpensFromTheIcon(icon, "tray_restarted");
    if (HasFatalFailure()) return;
    menuOpensFromTheIcon(icon, "tray_restarted_again");
}

TEST_F(TrayEndToEndTest, ATrayStartedBeforeTheClientShowsTheIcon)
{
    ASSERT_TRUE(startTray());
    ASSERT_TRUE(WaitUntil([&] { return !ids(output({XDOTOOL_PATH, "search", "--pid", std::to_string(tray.pid())})).empty(); },
                          30000));
    signIn();
    if (HasFatalFailure()) return;
    const std::string icon = waitIcon();
    ASSERT_FALSE(icon.empty()) << "the icon did not reach the running tray";
    menuOpensFromTheIcon(icon, "tray_before_client");
}

}  // namespace
