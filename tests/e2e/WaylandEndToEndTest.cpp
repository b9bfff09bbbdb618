// The client on a Wayland compositor of the test's own (Weston, headless,
// no X server): it runs natively, names itself with the app id of its
// installed desktop entry (quillmere), draws its login window, and a term
// signal ends it with status 0. What the compositor does with a window's
// place is the compositor's: Wayland gives a program no say in it.
// Signed in (automatically: the account was signed in with 自动登录 on X11
// before, the Wayland road having no way to type), on an output of scale 2:
// the upgrade window names the main window as its parent in the protocol,
// and the windows are drawn at the output's resolution.
#include "e2e/E2eSession.h"
#include "support/ScreenshotDir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <regex>
#include <set>

namespace {

using namespace e2e;

#if defined(WESTON_PATH) && defined(WESTON_SCREENSHOOTER_PATH)
// Weston on the headless back end with an output of `scale`, listening on
// `socket` in `run`; false when it did not come up.
bool StartWeston(Child& weston, const fs::path& root, const fs::path& run, const std::string& socket, int scale)
{
    const Env session = {{"XDG_RUNTIME_DIR", run.string()}, {"DISPLAY", ""}};
    if (!weston.start({WESTON_PATH, "--backend=headless-backend.so", "--use-pixman", "--socket=" + socket,
                       "--width=1920", "--height=1080", "--scale=" + std::to_string(scale), "--idle-time=0", "--debug"},
                      session, root / "weston.log"))
        return false;
    return WaitUntil([&] { return fs::exists(run / socket); }, 60000);
}

// A term signal ends the client with status 0.
void ExpectEndsOnTermSignal(Child& client)
{
    ::kill(client.pid(), SIGTERM);
    const std::optional<int> status = client.waitExit(60000);
    ASSERT_TRUE(status) << "a term signal did not end the client";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

// The compositor's picture (weston-screenshooter), or a null image.
QImage CompositorPicture(const fs::path& root, const fs::path& run, const std::string& socket)
{
    const fs::path shots = root / "shots";
    fs::create_directories(shots);
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(shots, ec)) fs::remove(f.path(), ec);
    Child shooter;
    if (!shooter.start({WESTON_SCREENSHOOTER_PATH}, {{"XDG_RUNTIME_DIR", run.string()}, {"WAYLAND_DISPLAY", socket}},
                       root / "shooter.log", shots))
        return QImage();
    if (!shooter.waitExit(30000)) return QImage();
    QImage picture;
    for (const auto& f : fs::directory_iterator(shots, ec))
        if (f.path().extension() == ".png") picture.load(QString::fromStdString(f.path().string()));
    return picture;
}
#endif

#if defined(WESTON_PATH) && defined(WESTON_SCREENSHOOTER_PATH)
TEST(Wayland, TheClientRunsNativelyWithTheDesktopEntrysAppIdAndDrawsItsLoginWindow)
{
    const fs::path root = qmtest::makeTempDir("qm-wayland-");
    const fs::path run = root / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    const std::string socket = "qm-wayland-0";
    Child weston;
    ASSERT_TRUE(StartWeston(weston, root, run, socket, 1)) << ReadText(root / "weston.log");

    const fs::path probe = root / "probe.json";
    Child client;
    ASSERT_TRUE(client.start({CLIENT_PATH},
                             {{"XDG_RUNTIME_DIR", run.string()},
                              {"DISPLAY", ""},
                              {"WAYLAND_DISPLAY", socket},
                              {"QT_QPA_PLATFORM", "wayland"},
                              // The protocol requests the client sends, in its log.
                              {"WAYLAND_DEBUG", "client"},
                              {"QUILLMERE_HOME", (root / "home").string()},
                              {"QUILLMERE_PROBE", probe.string()},
                              {"HOME", (root / "user").string()},
                              {"XDG_CONFIG_HOME", (root / "user" / ".config").string()},
                              {"XDG_DATA_HOME", (root / "user" / ".local/share").string()}},
                             root / "client.log"));
    const QString loginTitle = QStringLiteral("登录Orvanta");
    EXPECT_TRUE(WaitUntil([&] { return Screen::Read(probe).texted(loginTitle, QStringLiteral("账号密码登录")).has_value(); },
                          120000))
        << "no login window\n" << ReadText(root / "client.log").substr(0, 4000);
    const std::string requests = ReadText(root / "client.log");
    EXPECT_NE(requests.find("xdg_toplevel@"), std::string::npos) << "not a native Wayland window";
    EXPECT_NE(requests.find(".set_app_id(\"quillmere\")"), std::string::npos);
    EXPECT_NE(requests.find(".set_title(\"登录Orvanta\")"), std::string::npos);

    // The compositor's picture: the login window's white body is on it.
    int whites = 0;
    QImage picture;
    EXPECT_TRUE(WaitUntil(
        [&] {
            picture = CompositorPicture(root, run, socket);
            whites = 0;
            for (int y = 0; y < picture.height(); y += 2)
                for (int x = 0; x < picture.width(); x += 2)
                    if (picture.pixel(x, y) == qRgb(255, 255, 255)) ++whites;
            // The window's body, 600 x 470 at index 1, sampled every
            // second pixel both ways.
            return whites > 50000;
        },
        60000))
        << "the login window is not on the compositor's picture (" << whites << " white samples)\n"
        << ReadText(root / "shooter.log") << ReadText(root / "weston.log");
    if (!picture.isNull()) {
        EXPECT_TRUE(picture.save(QString::fromStdString(ScreenshotDir("e2e") + "/wayland_login_dpi1.png")));
    }

    ExpectEndsOnTermSignal(client);
    weston.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
}

// The toplevels of a protocol log (WAYLAND_DEBUG=client): each one's title
// and the toplevel its set_parent named ("" when it named none).
struct Toplevels {
    std::map<std::string, std::string> title;
    std::map<std::string, std::string> parent;

    explicit Toplevels(const std::string& log)
    {
        static const std::regex titled(R"re(-> (xdg_toplevel@\d+)\.set_title\("([^"]*)"\))re");
        static const std::regex parented(R"re(-> (xdg_toplevel@\d+)\.set_parent\((xdg_toplevel@\d+|nil)\))re");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), titled); it != std::sregex_iterator(); ++it)
            title[(*it)[1]] = (*it)[2];
        for (auto it = std::sregex_iterator(log.begin(), log.end(), parented); it != std::sregex_iterator(); ++it)
            parent[(*it)[1]] = (*it)[2] == "nil" ? std::string() : std::string((*it)[2]);
    }
    // The toplevels titled `text` (a window shown, hidden and shown again
    // may have had several).
    std::set<std::string> titled(const std::string& text) const
    {
        std::set<std::string> out;
        for (const auto& [id, t] : title)
            if (t == text) out.insert(id);
        return out;
    }
};

const QString kWaylandUpgradeTitle = QStringLiteral("检查更新");

TEST(Wayland, OnAnOutputOfScaleTwoTheUpgradeWindowNamesTheMainWindowAsItsParent)
{
    // The account signed in once on X11 with 自动登录 ticked, as a user
    // would have; the simulated cloud offers a newer version.
    World world(96);
    const fs::path files = qmtest::makeTempDir("qm-wayland-upgrade-");
    std::ofstream(files / "setup.sh", std::ios::binary) << "#!/bin/sh\n";
    std::ofstream(files / "setup.sh.sig", std::ios::binary) << "unsigned";
    world.simArgs = {"--offer-installer", (files / "setup.sh").string()};
    std::string error;
    ASSERT_TRUE(world.open(error)) << error;
    ASSERT_TRUE(world.startClient());
    ASSERT_NO_FATAL_FAILURE(TypeAccount(world));
    std::optional<Rect> automatic =
        world.waitFor([](const Screen& s) { return s.texted(kLoginTitle, QStringLiteral("自动登录")); });
    ASSERT_TRUE(automatic);
    ASSERT_TRUE(world.click(*automatic));
    std::optional<Rect> login = world.waitFor([](const Screen& s) { return s.named(kLoginTitle, "login"); });
    ASSERT_TRUE(login);
    ASSERT_TRUE(world.click(*login));
    ASSERT_TRUE(world.waitFor([](const Screen& s) { return s.named(kWaylandUpgradeTitle, "update"); }, 120000))
        << "not signed in on X11";
    ::kill(world.client.pid(), SIGTERM);
    ASSERT_TRUE(world.client.waitExit(60000)) << "the X11 client did not end";

    // The same user in a Wayland session whose output has scale 2.
    const fs::path run = world.root / "wayland-run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    const std::string socket = "qm-wayland-1";
    Child weston;
    ASSERT_TRUE(StartWeston(weston, world.root, run, socket, 2)) << ReadText(world.root / "weston.log");
    Env env = world.clientEnvironment();
    for (auto& [key, value] : env) {
        if (key == "DISPLAY") value = "";
        if (key == "QT_QPA_PLATFORM") value = "wayland";
        if (key == "XDG_RUNTIME_DIR") value = run.string();
        if (key == "QT_FONT_DPI") value = "96";
    }
    env.push_back({"WAYLAND_DISPLAY", socket});
    env.push_back({"WAYLAND_DEBUG", "client"});
    const fs::path log = world.root / "logs" / "wayland-client.log";
    std::error_code gone;
    fs::remove(world.probe, gone);  // the X11 client's last windows
    Child client;
    ASSERT_TRUE(client.start({CLIENT_PATH}, env, log));
    const bool offered = WaitUntil(
        [&] { return Screen::Read(world.probe).named(kWaylandUpgradeTitle, QStringLiteral("update")).has_value(); }, 180000);
    const std::string requests = ReadText(log);
    const Toplevels toplevels(requests);
    std::string report = "\n";
    for (const auto& [id, title] : toplevels.title)
        report += id + " \"" + title + "\" parent " +
                  (toplevels.parent.count(id) ? toplevels.parent.at(id) : std::string("(not set)")) + "\n";
    ASSERT_TRUE(offered) << "no upgrade window on Wayland" << report << requests.substr(0, 3000);
    const std::set<std::string> mains = toplevels.titled("Orvanta");
    const std::set<std::string> upgrades = toplevels.titled("检查更新");
    ASSERT_FALSE(mains.empty()) << report;
    ASSERT_FALSE(upgrades.empty()) << report;
    bool named = false;
    for (const std::string& id : upgrades)
        named = named || (toplevels.parent.count(id) && mains.count(toplevels.parent.at(id)));
    EXPECT_TRUE(named) << "the upgrade window named no parent, or not the main window" << report;
    // The windows are drawn at the output's resolution.
    EXPECT_NE(requests.find(".set_buffer_scale(2)"), std::string::npos);

    // The compositor's picture, at the output's scale, for people to look at.
    const QImage picture = CompositorPicture(world.root, run, socket);
    EXPECT_FALSE(picture.isNull()) << ReadText(world.root / "shooter.log");
    if (!picture.isNull()) {
        EXPECT_TRUE(picture.save(QString::fromStdString(ScreenshotDir("e2e") + "/wayland_upgrade_scale2.png")));
    }

    ExpectEndsOnTermSignal(client);
    weston.stop();
    world.close(HasFailure());
    std::error_code ec;
    fs::remove_all(files, ec);
}
#endif

}  // namespace
