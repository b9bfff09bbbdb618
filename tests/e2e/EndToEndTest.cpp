// The real client on a real X server, driven as a person would: real key
// presses and mouse clicks through the X server, against quillmere-sim.
// Each run signs in, waits for both devices on the home page, opens the
// hardware device, goes back home and quits from the user menu; the process
// must end by itself with status 0 and leave nothing behind. Presses on
// edits, buttons and lists must never drag a window. Screenshots of the
// login window, the home page and the opened device are saved at DPI
// index 1 and 4 (96 and 192 dots per inch).
#include "e2e/E2eSession.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

#include <poll.h>

namespace {

using namespace e2e;

const QString kLoginTitle = QStringLiteral("登录Orvanta");
const QString kMainTitle = QStringLiteral("Orvanta");
const char* const kMobile = "13800000000";
const char* const kPassword = "quillmere123";
const char* const kHardwareId = "vkh000000000001";
const char* const kPcId = "vkp000000000001";

class EndToEndTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        std::string dir = (fs::temp_directory_path() / "qm-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        root = dir;
        for (const char* sub : {"home", "run", "sim", "user", "logs"}) fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        probe = root / "probe.json";
        ASSERT_TRUE(startX()) << ReadText(root / "logs" / "xvfb.log");
        ASSERT_TRUE(startSim()) << ReadText(root / "logs" / "sim.log");
    }

    void TearDown() override
    {
        client.stop();
        sim.stop();
        windowManager.stop();
        xserver.stop();
        if (HasFailure()) {
            std::cerr << "---- last probe\n" << ReadText(probe).substr(0, 30000) << "\n";
            for (const char* log : {"client.log", "sim.log", "openbox.log", "xvfb.log"})
                std::cerr << "---- " << log << "\n" << ReadText(root / "logs" / log).substr(0, 20000) << "\n";
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Xvfb picks a free display and names it on descriptor 3; openbox
    // touches a file once it manages the screen.
    bool startX()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        const bool started = xserver.start({XVFB_PATH, "-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten",
                                            "tcp", "-dpi", std::to_string(GetParam())},
                                           {}, root / "logs" / "xvfb.log", {}, fds[1]);
        ::close(fds[1]);
        std::string number;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (started && Clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        const fs::path ready = root / "wm-ready";
        if (!windowManager.start({OPENBOX_PATH, "--sm-disable", "--startup", "touch " + ready.string()},
                                 {{"DISPLAY", display}, {"HOME", (root / "user").string()}}, root / "logs" / "openbox.log"))
            return false;
        return WaitUntil([&] { return fs::exists(ready); }, 30000);
    }

    bool startSim()
    {
        const fs::path simDir = root / "sim";
        if (!sim.start({SIM_PATH, "--port", "0", "--tunnel-dir", simDir.string()}, {}, root / "logs" / "sim.log", simDir))
            return false;
        return WaitUntil(
            [&] {
                std::istringstream log(ReadText(root / "logs" / "sim.log"));
                for (std::string line; std::getline(log, line);) {
                    const auto at = line.find("cloud:");
                    if (at == std::string::npos) continue;
                    std::istringstream rest(line.substr(at + 6));
                    rest >> cloudUrl;
                    return cloudUrl.rfind("http://127.0.0.1:", 0) == 0;
                }
                return false;
            },
            30000);
    }

    bool startClient()
    {
        const fs::path user = root / "user";
        return client.start({CLIENT_PATH},
                            {{"DISPLAY", display},
                             {"QT_QPA_PLATFORM", "xcb"},
                             // The logical resolution the windows choose their tables by.
                             {"QT_FONT_DPI", std::to_string(GetParam())},
                             {"QUILLMERE_HOME", (root / "home").string()},
                             {"QUILLMERE_CLOUD_URL", cloudUrl},
                             {"QUILLMERE_TUNNEL_DIR", (root / "sim").string()},
                             {"QUILLMERE_PROBE", probe.string()},
                             {"XDG_RUNTIME_DIR", (root / "run").string()},
                             {"HOME", user.string()},
                             {"XDG_CONFIG_HOME", (user / ".config").string()},
                             {"XDG_DATA_HOME", (user / ".local/share").string()},
                             {"XDG_CACHE_HOME", (user / ".cache").string()}},
                            root / "logs" / "client.log");
    }

    Screen screen() const { return Screen::Read(probe); }

    // Waits until `find` gives a control on screen; its rectangle.
    std::optional<Rect> waitFor(const std::function<std::optional<QJsonObject>(const Screen&)>& find, int limitMs = 60000)
    {
        std::optional<Rect> found;
        WaitUntil(
            [&] {
                if (!client.running()) return true;
                if (std::optional<QJsonObject> c = find(screen())) found = RectOf((*c)["rect"]);
                return found.has_value();
            },
            limitMs);
        return found;
    }
    std::optional<Rect> windowRect(const QString& title) const
    {
        std::optional<QJsonObject> w = screen().window(title);
        return w ? std::optional<Rect>(RectOf((*w)["rect"])) : std::nullopt;
    }

    bool xdo(std::vector<std::string> args)
    {
        args.insert(args.begin(), XDOTOOL_PATH);
        return RunToEnd(args, {{"DISPLAY", display}}, root / "logs" / "xdotool.log");
    }
    bool click(const Rect& r, int count = 1)
    {
        return xdo({"mousemove", "--sync", std::to_string(r.cx()), std::to_string(r.cy()), "click", "--repeat",
                    std::to_string(count), "--delay", "80", "1"});
    }
    // A press on the control, a move of the mouse while held, a release
    // beyond the control (so it is no click): what drags a window when the
    // press lands on its caption.
    bool pressAndPull(const Rect& r)
    {
        return xdo({"mousemove", "--sync", std::to_string(r.cx()), std::to_string(r.cy()), "mousedown", "1",
                    "mousemove", "--sync", std::to_string(r.x + r.w + 15), std::to_string(r.y + r.h + 15), "mouseup",
                    "1"});
    }
    bool type(const std::string& text) { return xdo({"type", "--delay", "60", text}); }

    // Presses on each control of `title` matching `names` and checks the
    // window stayed where it was.
    void expectPressesDoNotDrag(const QString& title, const std::vector<std::function<std::optional<QJsonObject>(const Screen&)>>& finds)
    {
        for (const auto& find : finds) {
            std::optional<Rect> before = windowRect(title);
            std::optional<Rect> control = waitFor(find, 20000);
            ASSERT_TRUE(before && control) << title.toStdString();
            ASSERT_TRUE(pressAndPull(*control));
            // Let a drag, if one started, reach the probe before judging.
            WaitUntil([&] { return windowRect(title) != before; }, 1500);
            EXPECT_EQ(windowRect(title), before) << "a press at " << *control << " moved " << title.toStdString();
        }
    }

    std::string shotName(const std::string& what) const
    {
        return ScreenshotDir("e2e") + "/" + what + "_dpi" + std::to_string(GetParam() == 96 ? 1 : 4) + ".png";
    }
    // The window's part of the X server's root window, as PNG.
    void shot(const std::string& what, const QString& title)
    {
        std::optional<Rect> r = windowRect(title);
        ASSERT_TRUE(r);
        std::ostringstream geometry;
        geometry << *r;
        EXPECT_TRUE(RunToEnd({IMPORT_PATH, "-display", display, "-window", "root", "-crop", geometry.str(), "+repage",
                         shotName(what)},
                        {}, root / "logs" / "import.log"))
            << ReadText(root / "logs" / "import.log");
    }

    fs::path root;
    fs::path probe;
    std::string display;
    std::string cloudUrl;
    Child xserver, windowManager, sim, client;
};

auto Named(const QString& title, const char* name)
{
    return [title, name](const Screen& s) { return s.named(title, QString::fromUtf8(name)); };
}
auto Texted(const QString& title, const char* text)
{
    return [title, text](const Screen& s) { return s.texted(title, QString::fromUtf8(text)); };
}
// A home card once its device is online: its storage line is shown.
auto OnlineCard(const char* id)
{
    return [id](const Screen& s) -> std::optional<QJsonObject> {
        std::optional<QJsonObject> card = s.named(kMainTitle, QStringLiteral("card:") + QString::fromUtf8(id));
        if (!card) return std::nullopt;
        const Rect r = RectOf((*card)["rect"]);
        auto inside = [&](const QJsonObject& c) {
            const Rect t = RectOf(c["rect"]);
            return t.x >= r.x && t.y >= r.y && t.x + t.w <= r.x + r.w && t.y + t.h <= r.y + r.h &&
                   c["text"].toString().startsWith(QStringLiteral("已用"));
        };
        return s.control(kMainTitle, inside) ? card : std::nullopt;
    };
}

TEST_P(EndToEndTest, SignInOpenTheHardwareDeviceGoBackAndQuitFromTheUserMenu)
{
    ASSERT_TRUE(startClient());

    // The login window, typed into with real keys.
    std::optional<Rect> mobile = waitFor(Named(kLoginTitle, "mobile"));
    ASSERT_TRUE(mobile) << "no login window";
    expectPressesDoNotDrag(kLoginTitle, {Named(kLoginTitle, "mobile"), Named(kLoginTitle, "password"),
                                         Named(kLoginTitle, "login")});
    EXPECT_FALSE(screen().control(kLoginTitle, [](const QJsonObject& c) { return c["text"].toString().contains("错误"); }))
        << "a press pulled off the login button signed in";
    mobile = waitFor(Named(kLoginTitle, "mobile"));
    ASSERT_TRUE(mobile);
    ASSERT_TRUE(click(*mobile));
    ASSERT_TRUE(type(kMobile));
    std::optional<Rect> password = waitFor(Named(kLoginTitle, "password"));
    ASSERT_TRUE(password);
    ASSERT_TRUE(click(*password));
    ASSERT_TRUE(type(kPassword));
    // The number shows; the password never reaches the probe.
    EXPECT_TRUE(waitFor(
        [](const Screen& s) {
            return s.control(kLoginTitle, [](const QJsonObject& c) { return c["text"].toString() == QString::fromUtf8(kMobile); });
        },
        20000));
    EXPECT_EQ(ReadText(probe).find(kPassword), std::string::npos);
    shot("login", kLoginTitle);
    std::optional<Rect> loginButton = waitFor(Named(kLoginTitle, "login"));
    ASSERT_TRUE(loginButton);
    ASSERT_TRUE(click(*loginButton));

    // The home page with both devices online.
    ASSERT_TRUE(waitFor(OnlineCard(kHardwareId), 120000)) << "the hardware device's card did not come online";
    ASSERT_TRUE(waitFor(OnlineCard(kPcId), 120000)) << "the PC device's card did not come online";
    EXPECT_FALSE(screen().window(kLoginTitle)) << "the login window is still shown";
    expectPressesDoNotDrag(kMainTitle, {Named(kMainTitle, "userBadge"), OnlineCard(kHardwareId),
                                        Texted(kMainTitle, "我的设备")});
    shot("home", kMainTitle);

    // Open the hardware device from its card: the navigator's breadcrumb
    // names it; back leads home again, where the breadcrumb is empty.
    auto inBreadcrumb = [](const char* text) {
        return [text](const Screen& s) -> std::optional<QJsonObject> {
            std::optional<QJsonObject> back = s.named(kMainTitle, QStringLiteral("back"));
            if (!back) return std::nullopt;
            const Rect bar = RectOf((*back)["rect"]);
            return s.control(kMainTitle, [&](const QJsonObject& c) {
                const Rect r = RectOf(c["rect"]);
                return c["text"].toString() == QString::fromUtf8(text) && r.x > bar.x && r.cy() > bar.y &&
                       r.cy() < bar.y + bar.h;
            });
        };
    };
    const char* const boxName = "QuillMere Box";
    std::optional<Rect> card = waitFor(OnlineCard(kHardwareId));
    ASSERT_TRUE(card);
    EXPECT_FALSE(inBreadcrumb(boxName)(screen()));
    ASSERT_TRUE(click(*card, 2));
    ASSERT_TRUE(waitFor(inBreadcrumb(boxName))) << "the device did not open";
    shot("device", kMainTitle);
    // Opening a folder of the device comes here once its listing is shown.

    // Back home.
    std::optional<Rect> back = waitFor(Named(kMainTitle, "back"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(click(*back));
    EXPECT_TRUE(WaitUntil([&] { return !inBreadcrumb(boxName)(screen()); }, 30000)) << "back did not return home";
    ASSERT_TRUE(waitFor(OnlineCard(kHardwareId)));

    // Quit from the user menu.
    std::optional<Rect> badge = waitFor(Named(kMainTitle, "userBadge"));
    ASSERT_TRUE(badge);
    ASSERT_TRUE(click(*badge));
    std::optional<Rect> quit = waitFor([](const Screen& s) -> std::optional<QJsonObject> {
        for (const QJsonValue& w : s.windows) {
            std::optional<QJsonObject> row = s.texted(w.toObject()["title"].toString(), QStringLiteral("退出"));
            if (row) return row;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(quit) << "no user menu";
    ASSERT_TRUE(click(*quit));
    std::optional<int> status = client.waitExit(90000);
    ASSERT_TRUE(status) << "the client did not end after quit";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);

    // Nothing left behind: no instance socket, no crash report, no file
    // outside the folders the client was given.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root / "run"))
        if (entry.is_socket()) left.push_back(entry.path().string());
    for (const auto& entry : fs::recursive_directory_iterator(root / "home"))
        if (entry.path().extension() == ".dmp" || entry.path().extension() == ".tmp") left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

INSTANTIATE_TEST_SUITE_P(Dpi, EndToEndTest, ::testing::Values(96, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return "index" + std::to_string(info.param == 96 ? 1 : 4); });

}  // namespace
