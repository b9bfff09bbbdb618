// The tray icon in the real client on a real X server with a tray host from
// Debian (trayer, an XEmbed system tray): the client's icon is embedded in
// a tray started after the client, again after the tray restarts, and in a
// tray started before the client; a right click on it opens the tray menu
// with 退出. A click on the icon and 显示主窗口 bring the hidden main window
// back normal and active, also after a minimise the window manager undid.
// Every way out while the tray holds the icon (退出 from either menu, the
// restart after the cloud ended the session, a term signal) ends the
// process with status 0 and no crash report; a second start handing a
// folder over ends with 0 too.
#include "e2e/E2eSession.h"
#include "e2e/RoadDpi.h"
#include "e2e/SignInRoad.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

namespace {

using namespace e2e;

// What the tray roads share: the world, the tray host's process, and the
// looks at the X server, the window manager and the client's ending.
class TrayRoad : public ::testing::Test {
protected:
    TrayRoad() : world(RoadDpi())
    {
        // At index 4 the windows are twice as large: on a screen of twice the
        // size they lie to each other as at index 1 (on the usual screen the
        // backup form, kept on screen, covers its tasks window's button).
        if (world.dpi == 192) world.screenGeometry = "3840x2400x24";
    }
    // A picture's path: its name and the DPI index of the road.
    std::string shotPath(const std::string& name) const { return RoadShotPath(world.dpi, name); }
    void TearDown() override
    {
        if (restarted > 0) {
            ::kill(restarted, SIGKILL);
            ::waitpid(restarted, nullptr, 0);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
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
    std::string embeddedIcon(pid_t client = 0)
    {
        if (client <= 0) client = world.client.pid();
        if (tray.pid() <= 0 || client <= 0) return {};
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
        for (unsigned long w : ids(output({XDOTOOL_PATH, "search", "--pid", std::to_string(client)})))
            if (inTray.count(w)) return std::to_string(w);
        return {};
    }
    // Right click on the embedded icon: the tray menu shows 退出. The tray
    // host with the icon in it and the menu are saved as pictures.
    void menuOpensFromTheIcon(const std::string& icon, const std::string& shotName)
    {
        // The host's shown window (its others are not mapped).
        for (unsigned long top : ids(output({XDOTOOL_PATH, "search", "--onlyvisible", "--pid", std::to_string(tray.pid())})))
            if (RunToEnd({IMPORT_PATH, "-display", world.display, "-window", std::to_string(top),
                          shotPath(shotName + "_host")},
                         {}, world.root / "logs" / "import.log"))
                break;
        ASSERT_TRUE(world.xdo({"mousemove", "--sync", "--window", icon, "8", "8", "click", "3"}));
        // Esc reaches the menu only once it holds the keyboard.
        ASSERT_TRUE(world.waitMenuRow("退出")) << "no tray menu from the icon";
        EXPECT_TRUE(ShownMenuRow("显示主窗口")(world.screen()));
        EXPECT_TRUE(world.shot(shotPath(shotName), QString()));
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
    // Clicks a row of the shown tray menu once the menu holds the keyboard
    // (a click before lands on the window below); the row took the click
    // when its menu closed or the client ended (退出).
    void clickMenuRow(const char* text)
    {
        std::optional<Rect> row = world.waitMenuRow(text);
        ASSERT_TRUE(row) << "no tray menu holding the keyboard shows " << text;
        ASSERT_TRUE(world.click(*row));
        EXPECT_TRUE(WaitUntil([&] { return !world.client.running() || !ShownMenuRow(text)(world.screen()); }, 30000))
            << "the row " << text << " took no click";
    }
    // The crash reports in the client's data folder.
    std::vector<std::string> crashReports() const
    {
        std::vector<std::string> found;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(world.root / "home", ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".dmp") found.push_back(it->path().string());
        return found;
    }
    // The client ends by itself with status 0 and leaves no crash report.
    void expectCleanEnd(const char* how)
    {
        std::optional<int> status = world.client.waitExit(90000);
        ASSERT_TRUE(status) << "the client did not end after " << how;
        EXPECT_TRUE(WIFEXITED(*status)) << how << ": ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
        EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0) << how;
        EXPECT_EQ(world.threadsLeftAtExit(), "THREADS LEFT AT EXIT: 0") << how;
        const std::vector<std::string> reports = crashReports();
        EXPECT_TRUE(reports.empty()) << how << " left a crash report: " << reports.front() << "\n"
                                     << ReadText(reports.front()).substr(0, 4000);
    }
    // What the X server and the window manager say of the main window:
    // its map state and WM_STATE / _NET_WM_STATE properties.
    std::string mainWindowState()
    {
        std::string text;
        for (unsigned long w : ids(output({XDOTOOL_PATH, "search", "--name", "^Orvanta$"}))) {
            const std::string id = std::to_string(w);
            text += output({"/usr/bin/xwininfo", "-id", id}) + output({"/usr/bin/xprop", "-id", id, "WM_STATE", "_NET_WM_STATE"});
        }
        return text;
    }
    // The main window is mapped in the normal state, not hidden nor
    // minimised, and holds the keyboard.
    void expectMainWindowShownNormal(const char* how)
    {
        std::string state;
        const bool normal = WaitUntil(
            [&] {
                state = mainWindowState();
                return state.find("IsViewable") != std::string::npos && state.find("Normal") != std::string::npos &&
                       state.find("_NET_WM_STATE_HIDDEN") == std::string::npos;
            },
            30000);
        EXPECT_TRUE(normal) << how << ": the main window is not shown normally:\n" << state;
        EXPECT_TRUE(world.waitActive(kMainTitle, 30000)) << how << ": the main window is not active";
    }
    // The main window's × (its bar's close button); the window leaves the
    // screen.
    void closeMainWindow(const char* how)
    {
        ASSERT_TRUE(world.waitActive(kMainTitle)) << "the main window is not active before " << how;
        std::optional<Rect> close = world.waitFor([](const Screen& s) { return s.named(kMainTitle, QStringLiteral("close")); });
        ASSERT_TRUE(close && world.click(*close)) << how;
        EXPECT_TRUE(WaitUntil([&] { return !world.screen().window(kMainTitle); }, 30000))
            << "the main window stayed on screen after " << how;
        ASSERT_TRUE(world.client.running()) << "the client ended after " << how;
    }
    // The X window that holds the keyboard now, in decimal ("" for none).
    std::string activeWindow()
    {
        const std::vector<unsigned long> w = ids(output({XDOTOOL_PATH, "getactivewindow"}));
        return w.empty() ? std::string() : std::to_string(w.front());
    }
    // Waits until another X window than `before` holds the keyboard; its id.
    std::string waitActiveOtherThan(const std::string& before)
    {
        std::string now;
        WaitUntil([&] { return !(now = activeWindow()).empty() && now != before; }, 30000);
        return now;
    }
    // The window manager's stacking of the managed windows, bottom first.
    std::vector<unsigned long> stacking()
    {
        std::vector<unsigned long> order;
        const std::string text = output({"/usr/bin/xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
        for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
            order.push_back(std::stoul(text.substr(at + 2), nullptr, 16));
        return order;
    }
    // Whether the windows (decimal ids) lie in this order, bottom to top.
    bool stackedInOrder(const std::vector<std::string>& windows)
    {
        const std::vector<unsigned long> order = stacking();
        size_t last = 0;
        for (const std::string& w : windows) {
            const auto at = std::find(order.begin(), order.end(), std::stoul(w));
            if (at == order.end() || static_cast<size_t>(at - order.begin()) < last) return false;
            last = static_cast<size_t>(at - order.begin());
        }
        return true;
    }
    // The window (decimal id) WM_TRANSIENT_FOR names, "" for none.
    std::string transientFor(const std::string& window)
    {
        const std::string text = output({"/usr/bin/xprop", "-id", window, "WM_TRANSIENT_FOR"});
        const auto at = text.find("0x");
        return at == std::string::npos ? std::string() : std::to_string(std::stoul(text.substr(at + 2), nullptr, 16));
    }
    // The first window of the probe that shows `text`: its rectangle.
    std::optional<Rect> windowShowing(const char* text)
    {
        const Screen s = world.screen();
        for (const QJsonValue& w : s.windows)
            for (const QJsonValue& c : w.toObject()["controls"].toArray())
                if (c.toObject()["text"].toString() == QString::fromUtf8(text)) return RectOf(w.toObject()["rect"]);
        return std::nullopt;
    }
    // A control of any window showing `text` (windows may share a title:
    // the backup tasks window and its form are both 自动备份).
    std::optional<Rect> controlShowing(const char* text)
    {
        return world.waitFor(
            [&](const Screen& s) -> std::optional<QJsonObject> {
                for (const QJsonValue& w : s.windows)
                    for (const QJsonValue& c : w.toObject()["controls"].toArray())
                        if (c.toObject()["text"].toString() == QString::fromUtf8(text)) return c.toObject();
                return std::nullopt;
            },
            30000);
    }
    static bool inside(const Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

    std::string waitIcon(pid_t client = 0)
    {
        std::string icon;
        WaitUntil([&] { return !(icon = embeddedIcon(client)).empty(); }, 60000);
        return icon;
    }

    // The backup tasks window of the hardware device, its settings form and
    // the form's destination picker: each is transient for the window it
    // was opened from and stays above it when that window is clicked; a
    // second 添加自动备份 brings the same form back to the front.
    void dialogsStayAboveTheirOwners()
    {
        std::optional<Rect> card = world.waitFor([](const Screen& s) { return OnlineCard(s, kMainTitle, kHardwareId); });
        ASSERT_TRUE(card) << "the hardware device has no online card";
        ASSERT_TRUE(world.waitActive(kMainTitle));
        const std::string main = activeWindow();
        ASSERT_TRUE(world.xdo({"mousemove", "--sync", std::to_string(card->cx()), std::to_string(card->cy()), "click", "3"}));
        std::optional<Rect> row = world.waitFor(ShownMenuRow("自动备份设置"), 20000);
        ASSERT_TRUE(row) << "no 自动备份设置 on the card's menu";
        ASSERT_TRUE(world.click(*row));
        std::optional<Rect> add = controlShowing("添加自动备份");
        ASSERT_TRUE(add) << "the backup tasks window did not open";
        ASSERT_TRUE(WaitUntil([&] { return world.screen().texted(QStringLiteral("自动备份"), QStringLiteral("添加自动备份")).has_value() &&
                                         (*world.screen().window(QStringLiteral("自动备份")))["active"].toBool(); }, 30000));
        const std::string tasks = activeWindow();
        ASSERT_FALSE(tasks.empty());
        EXPECT_EQ(transientFor(tasks), main) << "the backup tasks window is not the main window's dialog";

        ASSERT_TRUE(world.click(*add));
        std::optional<Rect> choose = controlShowing("选择备份位置");
        ASSERT_TRUE(choose) << "添加自动备份 opened no form";
        const std::string form = waitActiveOtherThan(tasks);
        EXPECT_EQ(transientFor(form), tasks) << "the form is not the tasks window's dialog";
        ASSERT_TRUE(world.click(*choose));
        ASSERT_TRUE(world.waitFor([](const Screen& s) { return s.named(QStringLiteral("自动备份到"), "layout"); }, 30000))
            << "no destination picker";
        const std::string picker = waitActiveOtherThan(form);
        EXPECT_EQ(transientFor(picker), form) << "the picker is not the form's dialog";

        // A click on the tasks window where neither dialog covers it: both
        // stay above it.
        const std::optional<Rect> tasksRect = windowShowing("添加自动备份");
        const std::optional<Rect> formRect = windowShowing("选择备份位置");
        const std::optional<Rect> pickerRect = world.windowRect(QStringLiteral("自动备份到"));
        ASSERT_TRUE(tasksRect && formRect && pickerRect);
        std::optional<std::pair<int, int>> free;
        for (int y = tasksRect->y + 8; y < tasksRect->y + tasksRect->h && !free; y += 8)
            for (int x = tasksRect->x + 8; x < tasksRect->x + tasksRect->w && !free; x += 8)
                if (!inside(*formRect, x, y) && !inside(*pickerRect, x, y)) free = std::make_pair(x, y);
        ASSERT_TRUE(free) << "the dialogs cover the whole tasks window";
        // Held as a hand holds a click (the press on the window's
        // background starts the window manager's move, which the release
        // ends).
        ASSERT_TRUE(world.xdo({"mousemove", "--sync", std::to_string(free->first), std::to_string(free->second), "mousedown",
                               "1", "sleep", "0.2", "mouseup", "1"}));
        ASSERT_TRUE(WaitUntil([&] { return activeWindow() == tasks; }, 30000)) << "the click did not reach the tasks window";
        EXPECT_TRUE(WaitUntil([&] { return stackedInOrder({tasks, form, picker}); }, 10000))
            << "a dialog went behind the window it belongs to";
        const fs::path shot = shotPath("tray_backup_dialogs");
        EXPECT_TRUE(RunToEnd({IMPORT_PATH, "-display", world.display, "-window", "root", shot.string()}, {},
                             world.root / "logs" / "import.log"));

        // 添加自动备份 again, where it is not covered: the same form, the
        // picker with it, in front. At DPI index 4 the form covers the
        // button: the form and the picker are moved aside first, as a hand
        // drags them.
        auto covered = [&] {
            const std::optional<Rect> f = windowShowing("选择备份位置");
            const std::optional<Rect> p = world.windowRect(QStringLiteral("自动备份到"));
            return !f || !p || inside(*f, add->cx(), add->cy()) || inside(*p, add->cx(), add->cy());
        };
        if (covered()) {
            ASSERT_TRUE(world.xdo({"windowmove", "--sync", form, "0", "0"}));
            ASSERT_TRUE(world.xdo({"windowmove", "--sync", picker, "0", "0"}));
            WaitUntil([&] { return !covered(); }, 30000);
        }
        if (!covered()) {
            ASSERT_TRUE(world.click(*add));
            EXPECT_TRUE(WaitUntil([&] { return activeWindow() == picker; }, 30000))
                << "the picker did not come back to the front (active " << activeWindow() << ", tasks " << tasks << ", form "
                << form << ", picker " << picker << ")";
            EXPECT_TRUE(stackedInOrder({tasks, form, picker}));
            int forms = 0;
            for (const QJsonValue& w : world.screen().windows)
                for (const QJsonValue& c : w.toObject()["controls"].toArray())
                    if (c.toObject()["text"].toString() == QStringLiteral("选择备份位置")) ++forms;
            EXPECT_EQ(forms, 1);
        } else {
            ADD_FAILURE() << "the form covers 添加自动备份 at " << *add;
        }
        // Closed with Esc, each in turn.
        for (const char* what : {"picker", "form", "tasks window"}) {
            const std::string before = activeWindow();
            ASSERT_TRUE(world.xdo({"key", "--delay", "60", "Escape"})) << what;
            EXPECT_TRUE(WaitUntil([&] { return activeWindow() != before; }, 30000)) << "Esc left the " << what;
        }
    }

    World world;
    Child tray;
    // A client the first one started (a restart); reaped by this process.
    pid_t restarted = -1;
};

class TrayEndToEndTest : public TrayRoad {
protected:
    void SetUp() override
    {
#ifndef TRAYER_PATH
        GTEST_SKIP() << "no tray host (trayer) installed";
#else
        std::string error;
        ASSERT_TRUE(world.open(error)) << error;
#endif
    }
};

TEST_F(TrayEndToEndTest, ATrayStartedAfterTheClientHoldsTheIconBringsTheWindowBackNormalAndQuitsCleanly)
{
    signIn();
    if (HasFatalFailure()) return;
    // No tray yet: × minimises, and the window manager brings it back.
    closeMainWindow("× without a tray");
    if (HasFatalFailure()) return;
    world.xdo({"search", "--name", "^Orvanta$", "windowactivate", "--sync"});
    ASSERT_TRUE(world.waitActive(kMainTitle, 30000)) << "the window manager did not bring the main window back";

    ASSERT_TRUE(startTray());
    std::string icon = waitIcon();
    ASSERT_FALSE(icon.empty()) << "the icon did not reach a tray started after the client";
    // Now × hides the window to the tray; a click on the icon shows it
    // normal and active, whatever it went through before.
    closeMainWindow("× with a tray");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(world.xdo({"mousemove", "--sync", "--window", icon, "8", "8", "click", "1"}));
    expectMainWindowShownNormal("a click on the tray icon");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(world.shot(shotPath("tray_shown_main"), kMainTitle));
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
    if (HasFatalFailure()) return;

    // 显示主窗口 brings the hidden window back the same way.
    closeMainWindow("× with a restarted tray");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(world.xdo({"mousemove", "--sync", "--window", icon, "8", "8", "click", "3"}));
    clickMenuRow("显示主窗口");
    if (HasFatalFailure()) return;
    expectMainWindowShownNormal("显示主窗口");
    if (HasFatalFailure()) return;

    // A second start hands a folder over and ends; the running client
    // opens the backup settings for it.
    const fs::path folder = world.root / "user" / "相册";
    fs::create_directories(folder);
    Child second;
    ASSERT_TRUE(second.start({CLIENT_PATH, folder.string()}, world.clientEnvironment(), world.root / "logs" / "second.log"));
    std::optional<int> secondStatus = second.waitExit(60000);
    ASSERT_TRUE(secondStatus) << "the second start did not end";
    EXPECT_TRUE(WIFEXITED(*secondStatus) && WEXITSTATUS(*secondStatus) == 0)
        << "the second start ended with " << *secondStatus << "\n" << ReadText(world.root / "logs" / "second.log");
    EXPECT_TRUE(world.waitFor([](const Screen& s) { return s.named(QStringLiteral("自动备份"), "layout"); }, 30000))
        << "the backup settings did not open for the handed-over folder";
    // Closed with Esc (at DPI index 4 it covers the user badge).
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::optional<QJsonObject> w = world.screen().window(QStringLiteral("自动备份"));
            return w && (*w)["active"].toBool();
        },
        30000))
        << "the backup settings do not hold the keyboard";
    ASSERT_TRUE(world.xdo({"key", "--delay", "60", "Escape"}));
    ASSERT_TRUE(WaitUntil([&] { return !world.screen().named(QStringLiteral("自动备份"), "layout"); }, 30000))
        << "Esc left the backup settings open";

    // 退出 from the user menu while the tray holds the icon.
    std::optional<Rect> badge = world.waitFor([](const Screen& s) { return s.named(kMainTitle, "userBadge"); });
    ASSERT_TRUE(badge);
    ASSERT_TRUE(world.waitActive(kMainTitle)) << "the main window does not hold the keyboard after the settings closed";
    ASSERT_TRUE(world.click(*badge));
    clickMenuRow("退出");
    if (HasFatalFailure()) return;
    expectCleanEnd("退出 from the user menu");
}

TEST_F(TrayEndToEndTest, ATrayStartedBeforeTheClientShowsTheIconAndItsQuitEndsCleanly)
{
    ASSERT_TRUE(startTray());
    ASSERT_TRUE(WaitUntil([&] { return !ids(output({XDOTOOL_PATH, "search", "--pid", std::to_string(tray.pid())})).empty(); },
                          30000));
    signIn();
    if (HasFatalFailure()) return;
    const std::string icon = waitIcon();
    ASSERT_FALSE(icon.empty()) << "the icon did not reach the running tray";
    menuOpensFromTheIcon(icon, "tray_before_client");
    if (HasFatalFailure()) return;
    dialogsStayAboveTheirOwners();
    if (HasFatalFailure()) return;

    // 退出 from the tray menu while the tray holds the icon.
    ASSERT_TRUE(world.xdo({"mousemove", "--sync", "--window", icon, "8", "8", "click", "3"}));
    clickMenuRow("退出");
    if (HasFatalFailure()) return;
    expectCleanEnd("退出 from the tray menu");
}

TEST_F(TrayEndToEndTest, TheRestartAfterTheCloudEndsTheSessionAndATermSignalEndCleanly)
{
    // The restarted client is nobody's child: it is reaped here, so its
    // exit status can be read.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_TRUE(startTray());
    signIn();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(waitIcon().empty()) << "the icon did not reach the running tray";

    // The cloud ends the session; the next device list (F5 on the home
    // page) hears so, and the client starts itself again.
    ASSERT_EQ(::kill(world.sim.pid(), SIGUSR2), 0);
    WaitUntil(
        [&] {
            if (!world.client.running()) return true;
            world.xdo({"key", "F5"});
            return false;
        },
        60000, 5000);
    expectCleanEnd("the restart after the cloud ended the session");
    if (HasFatalFailure()) return;

    // (The world's own waits end with its client, the first process.)
    ASSERT_TRUE(WaitUntil(
        [&] { return world.screen().texted(kLoginTitle, QStringLiteral("登录已过期，请重新登录")).has_value(); }, 120000))
        << "the restarted client does not show its login window saying the session ended";
    EXPECT_TRUE(world.shot(shotPath("tray_restart_login"), kLoginTitle));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string text = output({XDOTOOL_PATH, "search", "--name", "^登录Orvanta$", "getwindowpid"});
            const std::vector<unsigned long> pids = ids(text);
            if (!pids.empty()) restarted = static_cast<pid_t>(pids.front());
            return restarted > 0;
        },
        30000));
    // The number the user signed in with is shown again; signed in again,
    // the main window puts its icon into the tray.
    EXPECT_TRUE(WaitUntil([&] { return world.screen().texted(kLoginTitle, QString::fromUtf8(kMobile)).has_value(); }, 30000))
        << "the restarted login window does not show the number signed in with";
    // The keys go where the X server's focus is: the window must hold it
    // before the password is typed (a window mapped by a process nobody
    // clicked may be left unfocused until the click is handled).
    std::optional<QJsonObject> password, login;
    ASSERT_TRUE(WaitUntil([&] { return (password = world.screen().named(kLoginTitle, "password")).has_value(); }, 30000));
    ASSERT_TRUE(world.click(RectOf((*password)["rect"])));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::optional<QJsonObject> w = world.screen().window(kLoginTitle);
            return w && (*w)["active"].toBool();
        },
        30000))
        << "the restarted login window does not hold the keyboard";
    ASSERT_TRUE(world.type(kPassword));
    // 登录 is enabled once both fields hold text: the keys arrived.
    ASSERT_TRUE(WaitUntil(
        [&] {
            login = world.screen().named(kLoginTitle, "login");
            return login && (*login)["enabled"].toBool();
        },
        30000))
        << "登录 stayed disabled after the password was typed";
    ASSERT_TRUE(world.click(RectOf((*login)["rect"])));
    ASSERT_TRUE(WaitUntil([&] { return world.screen().named(kMainTitle, "userBadge").has_value(); }, 120000))
        << "the restarted client did not sign in";
    ASSERT_FALSE(waitIcon(restarted).empty()) << "the restarted client's icon did not reach the tray";

    // The session's end (a term signal) while the tray holds the icon.
    ASSERT_EQ(::kill(restarted, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return ::waitpid(restarted, &status, WNOHANG) == restarted; }, 90000))
        << "the restarted client did not end on a term signal";
    restarted = -1;
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    const std::vector<std::string> reports = crashReports();
    EXPECT_TRUE(reports.empty()) << "a term signal left a crash report: " << reports.front();
}

// A StatusNotifierItem host from Debian (Xfce's panel with its status tray,
// on a D-Bus session of the test's own): the client's icon is exported over
// D-Bus with the tray menu's rows as its menu (dbusmenu), which the host
// shows itself; the host's left click shows the hidden main window normal
// and active, its menu's 显示主窗口 likewise, and its 退出 ends the client
// with status 0 and no crash report.
class StatusNotifierTrayTest : public TrayRoad {
protected:
    void SetUp() override
    {
#if !defined(XFCE4_PANEL_PATH) || !defined(DBUS_DAEMON_PATH) || !defined(DBUS_SEND_PATH)
        GTEST_SKIP() << "no StatusNotifierItem host: xfce4-panel, dbus-daemon or dbus-send is not installed";
#else
        std::string error;
        ASSERT_TRUE(world.open(error)) << error;
        const fs::path config = world.root / "user" / ".config";
        const fs::path panel = config / "xfce4" / "xfconf" / "xfce-perchannel-xml";
        fs::create_directories(panel);
        // One panel at the bottom holding the status tray.
        std::ofstream(panel / "xfce4-panel.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<channel name=\"xfce4-panel\" version=\"1.0\">\n"
               "<property name=\"configver\" type=\"int\" value=\"2\"/>\n<property name=\"panels\" type=\"array\">\n"
               "<value type=\"int\" value=\"1\"/>\n<property name=\"panel-1\" type=\"empty\">\n"
               "<property name=\"position\" type=\"string\" value=\"p=8;x=0;y=0\"/>\n"
               "<property name=\"length\" type=\"uint\" value=\"100\"/>\n"
               "<property name=\"position-locked\" type=\"bool\" value=\"true\"/>\n"
               "<property name=\"size\" type=\"uint\" value=\"32\"/>\n<property name=\"plugin-ids\" type=\"array\">\n"
               "<value type=\"int\" value=\"1\"/>\n</property>\n</property>\n</property>\n"
               "<property name=\"plugins\" type=\"empty\">\n<property name=\"plugin-1\" type=\"string\" value=\"systray\"/>\n"
               "</property>\n</channel>\n";
        const fs::path socket = world.root / "run" / "bus";
        bus = "unix:path=" + socket.string();
        const Env session = {{"HOME", (world.root / "user").string()}, {"XDG_CONFIG_HOME", config.string()},
                             {"DISPLAY", world.display}, {"DBUS_SESSION_BUS_ADDRESS", bus}};
        ASSERT_TRUE(busDaemon.start({DBUS_DAEMON_PATH, "--session", "--nofork", "--nopidfile", "--address=" + bus}, session,
                                    world.root / "logs" / "dbus.log"));
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, 30000)) << ReadText(world.root / "logs" / "dbus.log");
        ASSERT_TRUE(tray.start({XFCE4_PANEL_PATH, "--disable-wm-check"}, session, world.root / "logs" / "panel.log"));
        ASSERT_TRUE(WaitUntil([&] { return watcher("IsStatusNotifierHostRegistered").find("true") != std::string::npos; }, 60000))
            << "the panel registered no StatusNotifierItem host\n" << ReadText(world.root / "logs" / "panel.log");
        world.clientEnv.push_back({"DBUS_SESSION_BUS_ADDRESS", bus});
#endif
    }
    void TearDown() override
    {
        TrayRoad::TearDown();
        busDaemon.stop();
    }
#ifdef DBUS_SEND_PATH
    // A D-Bus call on the test's session; its printed answer ("" when it
    // failed).
    std::string call(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {DBUS_SEND_PATH, "--session", "--print-reply"};
        argv.insert(argv.end(), args.begin(), args.end());
        const fs::path log = world.root / "logs" / "dbus-send.txt";
        std::error_code ec;
        fs::remove(log, ec);
        return RunToEnd(argv, {{"DBUS_SESSION_BUS_ADDRESS", bus}}, log) ? ReadText(log) : std::string();
    }
    std::string watcher(const char* property)
    {
        return call({"--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                     "string:org.kde.StatusNotifierWatcher", std::string("string:") + property});
    }
#endif
    // The strings of a printed answer, in order.
    static std::vector<std::string> strings(const std::string& answer)
    {
        std::vector<std::string> out;
        for (size_t at = answer.find("string \""); at != std::string::npos; at = answer.find("string \"", at + 1)) {
            const size_t start = at + 8;
            out.push_back(answer.substr(start, answer.find('"', start) - start));
        }
        return out;
    }

    Child busDaemon;
    std::string bus;
};

TEST_F(StatusNotifierTrayTest, TheHostShowsTheTrayMenusRowsAndTheyWork)
{
#ifdef DBUS_SEND_PATH
    signIn();
    if (HasFatalFailure()) return;
    // The client's item, as the watcher lists it: "service/path" or a
    // service alone (then at /StatusNotifierItem).
    std::string item;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const std::string& s : strings(watcher("RegisteredStatusNotifierItems")))
                if (!s.empty()) item = s;
            return !item.empty();
        },
        60000))
        << "the client's icon was not registered with the host";
    const size_t slash = item.find('/');
    const std::string service = slash == std::string::npos ? item : item.substr(0, slash);
    const std::string path = slash == std::string::npos ? std::string("/StatusNotifierItem") : item.substr(slash);
    auto itemProperty = [&](const char* name) {
        return call({"--dest=" + service, path, "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                     std::string("string:") + name});
    };
    // The item offers a menu, the tray menu's rows.
    const std::string menuAnswer = itemProperty("Menu");
    const size_t menuAt = menuAnswer.find("object path \"");
    ASSERT_NE(menuAt, std::string::npos) << menuAnswer;
    const std::string menuPath = menuAnswer.substr(menuAt + 13, menuAnswer.find('"', menuAt + 13) - menuAt - 13);
    ASSERT_NE(menuPath, "/NO_DBUSMENU") << "the item offers no menu: the host shows its own";
    const std::string layout =
        call({"--dest=" + service, menuPath, "com.canonical.dbusmenu.GetLayout", "int32:0", "int32:-1", "array:string:"});
    std::vector<std::string> labels;
    std::map<std::string, std::string> idOf;
    {
        std::istringstream in(layout);
        std::string line, lastId;
        bool labelNext = false;
        while (std::getline(in, line)) {
            if (const auto at = line.find("int32 "); at != std::string::npos && line.find("variant") == std::string::npos)
                lastId = line.substr(at + 6);
            if (labelNext && line.find("string \"") != std::string::npos) {
                const std::string label = strings(line).front();
                labels.push_back(label);
                idOf[label] = lastId;
            }
            labelNext = line.find("string \"label\"") != std::string::npos;
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"显示主窗口", "切换账号", "退出"})) << layout;
    // The host's own right click on the icon (the first of the panel's
    // status tray) opens that menu just above it, in the tray plugin's
    // process (its picture is kept).
    const std::vector<unsigned long> panels = ids(output({XDOTOOL_PATH, "search", "--onlyvisible", "--class", "Xfce4-panel"}));
    ASSERT_FALSE(panels.empty()) << "the panel shows no window";
    auto geometryOf = [&](unsigned long window) {
        const std::string text = output({XDOTOOL_PATH, "getwindowgeometry", std::to_string(window)});
        Rect r;
        const auto pos = text.find("Position:"), size = text.find("Geometry:");
        if (pos == std::string::npos || size == std::string::npos ||
            std::sscanf(text.c_str() + pos, "Position: %d,%d", &r.x, &r.y) != 2 ||
            std::sscanf(text.c_str() + size, "Geometry: %dx%d", &r.w, &r.h) != 2)
            return Rect{};
        return r;
    };
    const Rect panel = geometryOf(panels.front());
    ASSERT_GT(panel.h, 0);
    auto hostMenus = [&] { return ids(output({XDOTOOL_PATH, "search", "--onlyvisible", "--classname", "wrapper-2.0"})); };
    const std::vector<unsigned long> plugin = hostMenus();
    const size_t before = plugin.size();
    ASSERT_TRUE(world.xdo({"mousemove", "--sync", std::to_string(panel.x + panel.h / 2), std::to_string(panel.y + panel.h / 2),
                           "click", "3"}));
    std::vector<unsigned long> shown;
    EXPECT_TRUE(WaitUntil(
        [&] {
            shown.clear();
            for (unsigned long w : hostMenus())
                if (std::find(plugin.begin(), plugin.end(), w) == plugin.end()) shown.push_back(w);
            return !shown.empty();
        },
        20000))
        << "the host opened no menu";
    if (!shown.empty()) {
        const Rect menu = geometryOf(shown.front());
        EXPECT_TRUE(menu.x < panel.x + panel.h && menu.y + menu.h <= panel.y + 1 && menu.h > 40)
            << "the host's menu " << menu << " is not at the icon of the panel " << panel;
    }
    RunToEnd({IMPORT_PATH, "-display", world.display, "-window", "root", shotPath("sni_tray_menu")},
             {}, world.root / "logs" / "import.log");
    ASSERT_TRUE(world.xdo({"key", "Escape"}));
    EXPECT_TRUE(WaitUntil([&] { return hostMenus().size() == before; }, 20000)) << "Esc left the host's menu";

    auto event = [&](const std::string& label) {
        ASSERT_TRUE(idOf.count(label)) << label;
        ASSERT_FALSE(call({"--dest=" + service, menuPath, "com.canonical.dbusmenu.Event", "int32:" + idOf[label],
                           "string:clicked", "variant:int32:0", "uint32:0"})
                         .empty())
            << label;
    };
    // The host's left click and its 显示主窗口 bring the hidden window back.
    ASSERT_TRUE(world.waitActive(kMainTitle));
    std::optional<Rect> close = world.waitFor([](const Screen& s) { return s.named(kMainTitle, QStringLiteral("close")); });
    ASSERT_TRUE(close && world.click(*close));
    ASSERT_TRUE(WaitUntil([&] { return !world.screen().window(kMainTitle); }, 30000)) << "× did not hide the window";
    ASSERT_FALSE(call({"--dest=" + service, path, "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"}).empty());
    expectMainWindowShownNormal("the host's click on the icon");
    close = world.waitFor([](const Screen& s) { return s.named(kMainTitle, QStringLiteral("close")); });
    ASSERT_TRUE(close && world.click(*close));
    ASSERT_TRUE(WaitUntil([&] { return !world.screen().window(kMainTitle); }, 30000));
    event("显示主窗口");
    if (HasFatalFailure()) return;
    expectMainWindowShownNormal("显示主窗口 from the host's menu");
    // 退出 from the host's menu.
    event("退出");
    if (HasFatalFailure()) return;
    expectCleanEnd("退出 from the host's menu");
#endif
}

}  // namespace
