// The world of the end-to-end test: a private folder, an X server (Xvfb)
// with a window manager (openbox), the simulated cloud and devices
// (quillmere-sim) and the real client, each a child process with its own
// log. Input goes through the X server (xdotool); the client's test probe
// (QUILLMERE_PROBE) tells where its controls are.
#pragma once

#include <gtest/gtest.h>

#include "support/DisplayNumber.h"
#include "e2e/ChildProcess.h"
#include "e2e/ScreenShot.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

// The windows' titles, the simulator's test account and its hardware device.
inline const QString kLoginTitle = QStringLiteral("登录Orvanta");
inline const QString kMainTitle = QStringLiteral("Orvanta");
inline const char* const kMobile = "13800000000";
inline const char* const kPassword = "quillmere123";
inline const char* const kHardwareId = "vkh000000000001";


// Runs a program to its end (its output into `log`); true on exit 0.
inline bool RunToEnd(const std::vector<std::string>& argv, const Env& extra, const fs::path& log)
{
    Child child;
    if (!child.start(argv, extra, log)) return false;
    std::optional<int> status = child.waitExit(60000);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
    bool operator==(const Rect&) const = default;
};

inline Rect RectOf(const QJsonValue& v)
{
    QJsonArray a = v.toArray();
    return a.size() == 4 ? Rect{a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()} : Rect{};
}

inline std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << r.w << "x" << r.h << "+" << r.x << "+" << r.y;
}

// One reading of the probe file.
struct Screen {
    QJsonArray windows;
    // A drag the client started is running.
    bool dragging = false;

    static Screen Read(const fs::path& probe)
    {
        QFile file(QString::fromStdString(probe.string()));
        Screen s;
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonObject doc = QJsonDocument::fromJson(file.readAll()).object();
            s.windows = doc["windows"].toArray();
            s.dragging = doc["dragging"].toBool();
        }
        return s;
    }
    std::optional<QJsonObject> window(const QString& title) const
    {
        for (const QJsonValue& w : windows)
            if (w.toObject()["title"].toString() == title) return w.toObject();
        return std::nullopt;
    }
    // The first visible control of a window that matches.
    std::optional<QJsonObject> control(const QString& title, const std::function<bool(const QJsonObject&)>& match) const
    {
        std::optional<QJsonObject> w = window(title);
        if (!w) return std::nullopt;
        for (const QJsonValue& c : (*w)["controls"].toArray())
            if (match(c.toObject())) return c.toObject();
        return std::nullopt;
    }
    std::optional<QJsonObject> named(const QString& title, const QString& name) const
    {
        return control(title, [&](const QJsonObject& c) { return c["name"].toString() == name; });
    }
    std::optional<QJsonObject> texted(const QString& title, const QString& text) const
    {
        return control(title, [&](const QJsonObject& c) { return c["text"].toString() == text; });
    }
    // A row of the pop-up menu (a window without a title) that holds the
    // keyboard.
    std::optional<QJsonObject> activeMenuRow(const QString& text) const
    {
        for (const QJsonValue& v : windows) {
            const QJsonObject w = v.toObject();
            if (!w["title"].toString().isEmpty() || !w["active"].toBool()) continue;
            for (const QJsonValue& c : w["controls"].toArray())
                if (c.toObject()["text"].toString() == text) return c.toObject();
        }
        return std::nullopt;
    }
};


// A device's card on the home page of window `title` once the device is
// online: its storage line ("已用...") is shown inside it.
inline std::optional<QJsonObject> OnlineCard(const Screen& s, const QString& title, const char* id)
{
    std::optional<QJsonObject> card = s.named(title, QStringLiteral("card:") + QString::fromUtf8(id));
    if (!card) return std::nullopt;
    const Rect r = RectOf((*card)["rect"]);
    auto inside = [&](const QJsonObject& c) {
        const Rect t = RectOf(c["rect"]);
        return t.x >= r.x && t.y >= r.y && t.x + t.w <= r.x + r.w && t.y + t.h <= r.y + r.h &&
               c["text"].toString().startsWith(QStringLiteral("已用"));
    };
    return s.control(title, inside) ? card : std::nullopt;
}

// One private world: a folder, an X server with a window manager, the
// simulator, and (started on demand) the client at a given resolution.
class World {
public:
    explicit World(int dpi) : dpi(dpi) {}
    ~World() { close(); }

    // Makes the folder and starts the X server and the simulator; on
    // failure `error` says which and why.
    bool open(std::string& error)
    {
        std::string dir = (fs::temp_directory_path() / "qm-e2e-XXXXXX").string();
        if (!::mkdtemp(dir.data())) return (error = "no temporary folder"), false;
        root = dir;
        for (const char* sub : {"home", "run", "sim", "user", "logs"}) fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        probe = root / "probe.json";
        if (!startX()) return (error = "X server: " + ReadText(root / "logs" / "xvfb.log")), false;
        if (!startSim()) return (error = "quillmere-sim: " + ReadText(root / "logs" / "sim.log")), false;
        return true;
    }

    // Stops everything; with `report`, the last probe and the logs go to
    // standard error first.
    void close(bool report = false)
    {
        client.stop();
        sim.stop();
        windowManager.stop();
        xserver.stop();
        if (root.empty()) return;
        if (report) {
            std::cerr << "---- last probe\n" << ReadText(probe).substr(0, 30000) << "\n";
            for (const char* log : {"client.log", "sim.log", "input.log", "openbox.log", "xvfb.log"})
                std::cerr << "---- " << log << "\n" << ReadText(root / "logs" / log).substr(0, 20000) << "\n";
        }
        std::error_code ec;
        fs::remove_all(root, ec);
        root.clear();
    }

    // Xvfb picks a free display and names it on descriptor 3; openbox
    // touches a file once it manages the screen.
    bool startX()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        const bool started = xserver.start({XVFB_PATH, "-displayfd", "3", "-screen", "0", screenGeometry, "-nolisten",
                                            "tcp", "-dpi", std::to_string(dpi)},
                                           {}, root / "logs" / "xvfb.log", {}, fds[1]);
        ::close(fds[1]);
        if (!started) {
            ::close(fds[0]);
            return false;
        }
        const std::string named = qmtest::ReadDisplayName(fds[0], 30);
        if (named.empty()) return false;
        display = named;
        const fs::path ready = root / "wm-ready";
        if (!windowManager.start({OPENBOX_PATH, "--sm-disable", "--startup", "touch " + ready.string()},
                                 {{"DISPLAY", display}, {"HOME", (root / "user").string()}}, root / "logs" / "openbox.log"))
            return false;
        return WaitUntil([&] { return fs::exists(ready); }, 30000);
    }

    bool startSim()
    {
        const fs::path simDir = root / "sim";
        std::vector<std::string> args = {SIM_PATH, "--port", "0", "--tunnel-dir", simDir.string(), "--state-file",
                                         (simDir / "state.txt").string()};
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        // No upgrade offer unless a test asks for one: its window would
        // come up over every road.
        Env env = simEnv;
        env.emplace_back("QM_SIM_NO_UPGRADE", "1");
        if (!sim.start(args, env, root / "logs" / "sim.log", simDir))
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
        return client.start(clientCommand.empty() ? std::vector<std::string>{CLIENT_PATH} : clientCommand,
                            clientEnvironment(), root / "logs" / "client.log");
    }
    // What the client is started with: this world's display, folders and
    // simulator, and clientEnv.
    Env clientEnvironment() const
    {
        const fs::path user = root / "user";
        Env env = {{"DISPLAY", display},
                   {"QT_QPA_PLATFORM", "xcb"},

                   {"QUILLMERE_HOME", (root / "home").string()},
                   {"QUILLMERE_CLOUD_URL", cloudUrl},
                   {"QUILLMERE_TUNNEL_DIR", (root / "sim").string()},
                   {"QUILLMERE_PROBE", probe.string()},
                   {"XDG_RUNTIME_DIR", (root / "run").string()},
                   {"HOME", user.string()},
                   {"XDG_CONFIG_HOME", (user / ".config").string()},
                   {"XDG_DATA_HOME", (user / ".local/share").string()},
                   {"XDG_CACHE_HOME", (user / ".cache").string()}};
        // The resolution the windows choose their tables by (unless the test
        // gives the desktop's scale some other way).
        if (fontDpiHint) env.push_back({"QT_FONT_DPI", std::to_string(dpi)});
        env.insert(env.end(), clientEnv.begin(), clientEnv.end());
        return env;
    }

    Screen screen() const { return Screen::Read(probe); }
    // How often waitFor looks at the probe's file.
    int pollMs = 50;

    // What the simulated hardware device holds now, as quillmere-sim writes
    // it on SIGUSR1 ("renames N", then "file LABEL ID NAME" lines, then
    // "held LABEL\tNAME\tSIZE\tMD5" lines); empty
    // when it did not answer.
    std::string simState()
    {
        const fs::path state = root / "sim" / "state.txt";
        std::error_code ec;
        fs::remove(state, ec);
        if (sim.pid() <= 0 || ::kill(sim.pid(), SIGUSR1) != 0) return {};
        if (!WaitUntil([&] { return fs::exists(state); }, 20000)) return {};
        return ReadText(state);
    }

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
            limitMs, pollMs);
        return found;
    }
    // Waits until the window holds the keyboard (the window manager gives it
    // the focus a moment after a click): keys typed before would go elsewhere.
    bool waitActive(const QString& title, int limitMs = 20000)
    {
        return WaitUntil(
            [&] {
                std::optional<QJsonObject> w = screen().window(title);
                return !client.running() || (w && (*w)["active"].toBool());
            },
            limitMs) &&
               client.running();
    }
    std::optional<Rect> windowRect(const QString& title) const
    {
        std::optional<QJsonObject> w = screen().window(title);
        return w ? std::optional<Rect>(RectOf((*w)["rect"])) : std::nullopt;
    }

    // Each input is noted in logs/input.log with the time of day as the
    // simulator's request log writes it, so a failure's report shows which
    // key or click came before which request.
    bool xdo(std::vector<std::string> args)
    {
        {
            const auto now = std::chrono::system_clock::now();
            const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
            const int ms = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
            std::tm local{};
            localtime_r(&seconds, &local);
            char stamp[16];
            std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, ms);
            std::ofstream input(root / "logs" / "input.log", std::ios::app);
            input << stamp;
            for (const std::string& a : args) input << ' ' << a;
            input << '\n';
        }
        args.insert(args.begin(), XDOTOOL_PATH);
        return RunToEnd(args, {{"DISPLAY", display}}, root / "logs" / "xdotool.log");
    }
    // The pointer's place as the X server has it; nothing when not known.
    std::optional<std::pair<int, int>> pointer()
    {
        const fs::path out = root / "logs" / "pointer.txt";
        std::error_code ec;
        fs::remove(out, ec);
        if (!RunToEnd({XDOTOOL_PATH, "getmouselocation", "--shell"}, {{"DISPLAY", display}}, out)) return std::nullopt;
        int x = -1, y = -1;
        std::istringstream in(ReadText(out));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
            if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
        }
        if (x < 0 || y < 0) return std::nullopt;
        return std::make_pair(x, y);
    }
    // The steps that bring the pointer to (x, y) before a press. A synced
    // move waits until the pointer has moved; to the place it rests at no
    // motion comes, and xdotool waits out a limit of its own (about 16 s)
    // before the press goes: a second click on one spot (a row's 开始 where
    // its 暂停 was, a device clicked again) reached the program that late.
    // So no move is made to where the pointer is.
    std::vector<std::string> moveTo(int x, int y)
    {
        const std::optional<std::pair<int, int>> at = pointer();
        if (at && at->first == x && at->second == y) return {};
        return {"mousemove", "--sync", std::to_string(x), std::to_string(y)};
    }
    bool click(const Rect& r, int count = 1)
    {
        std::vector<std::string> steps = moveTo(r.cx(), r.cy());
        steps.insert(steps.end(), {"click", "--repeat", std::to_string(count), "--delay", "80", "1"});
        return xdo(steps);
    }
    // A press on the control, a move of the mouse while held, a release
    // beyond the control (so it is no click): what drags a window when the
    // press lands on its caption.
    bool pressAndPull(const Rect& r)
    {
        std::vector<std::string> steps = moveTo(r.cx(), r.cy());
        steps.insert(steps.end(), {"mousedown", "1", "mousemove", "--sync", std::to_string(r.x + r.w + 15),
                                   std::to_string(r.y + r.h + 15), "mouseup", "1"});
        return xdo(steps);
    }
    bool type(const std::string& text) { return xdo({"type", "--delay", "60", text}); }

    // A right click on `r` in window `title` once that window holds the
    // keyboard: a window closed just before (a picker, a details window)
    // hands the focus back through the window manager a moment later, and
    // the road goes on from where a user would.
    bool rightClickIn(const QString& title, const Rect& r)
    {
        if (!waitActive(title)) return false;
        std::vector<std::string> steps = moveTo(r.cx(), r.cy());
        steps.insert(steps.end(), {"click", "3"});
        return xdo(steps);
    }
    // A row of the shown pop-up menu. Its place counts once two reads of the
    // probe 100 ms apart agree on it: the probe can list a menu the moment
    // the program shows it, before the X server has drawn it there.
    std::optional<Rect> waitMenuRow(const char* text, int limitMs = 20000)
    {
        const QString row = QString::fromUtf8(text);
        std::optional<Rect> seen, settled;
        WaitUntil(
            [&] {
                if (!client.running()) return true;
                const std::optional<QJsonObject> now = screen().activeMenuRow(row);
                const std::optional<Rect> at = now ? std::optional<Rect>(RectOf((*now)["rect"])) : std::nullopt;
                if (at && seen && *at == *seen) settled = at;
                seen = at;
                return settled.has_value();
            },
            limitMs, 100);
        return settled;
    }
    // Clicks the row of the pop-up menu (waited for as waitMenuRow does);
    // true once the menu took the click: a row that acts closes its menu.
    bool clickMenuRow(const char* text, int limitMs = 20000)
    {
        std::optional<Rect> row = waitMenuRow(text, limitMs);
        if (!row || !click(*row)) return false;
        return WaitUntil([&] { return !screen().texted(QString(), QString::fromUtf8(text)); }, limitMs);
    }

    // The first visible window an xdotool search finds (`how`: --class,
    // --name...), its id; "" when none.
    std::string firstWindow(const char* how, const char* what)
    {
        const fs::path out = root / "logs" / "search.txt";
        std::error_code ec;
        fs::remove(out, ec);
        if (!RunToEnd({XDOTOOL_PATH, "search", "--onlyvisible", how, what}, {{"DISPLAY", display}}, out)) return {};
        std::istringstream lines(ReadText(out));
        std::string id;
        lines >> id;
        return id.find_first_not_of("0123456789") == std::string::npos ? id : std::string();
    }

    // The window's part of the X server's root window, as PNG.
    bool shot(const std::string& png, const QString& title)
    {
        std::optional<Rect> r = windowRect(title);
        if (!r) return false;
        if (SaveScreenPart(display, r->x, r->y, r->w, r->h, png)) return true;
        std::ostringstream geometry;
        geometry << *r;
        return RunToEnd({IMPORT_PATH, "-display", display, "-window", "root", "-crop", geometry.str(), "+repage", png}, {},
                        root / "logs" / "import.log");
    }

    // The line the client's day log ends with once the process ended: how
    // many threads were left, and their names ("" when it wrote none).
    std::string threadsLeftAtExit() const
    {
        std::string line;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(root / "home", ec)) {
            if (entry.path().extension() != ".log") continue;
            const std::string text = ReadText(entry.path());
            const std::size_t at = text.rfind("THREADS LEFT AT EXIT: ");
            if (at != std::string::npos) line = text.substr(at, text.find('\n', at) - at);
        }
        return line;
    }

    const int dpi;
    // The X server's screen (width x height x depth), set before open().
    std::string screenGeometry = "1920x1200x24";
    // Further arguments and environment of quillmere-sim and environment of
    // the client, set before open() / startClient().
    std::vector<std::string> simArgs;
    Env simEnv;
    Env clientEnv;
    // Whether the client is told the X server's resolution as QT_FONT_DPI.
    bool fontDpiHint = true;
    // Another program in the client's place, with its arguments (a
    // benchmark's bare window); empty: the client.
    std::vector<std::string> clientCommand;
    fs::path root;
    fs::path probe;
    std::string display;
    std::string cloudUrl;
    Child xserver, windowManager, sim, client;
};

// Starts the client, types the account into the login window with real
// keys and presses its button. The caller waits for what the sign-in should
// show.
inline void StartAndSignIn(World& world)
{
    ASSERT_TRUE(world.startClient());
    for (auto [field, text] : {std::pair{"mobile", kMobile}, std::pair{"password", kPassword}}) {
        std::optional<Rect> r = world.waitFor([&](const Screen& s) { return s.named(kLoginTitle, QString::fromUtf8(field)); });
        ASSERT_TRUE(r) << "no " << field << " field";
        ASSERT_TRUE(world.click(*r));
        ASSERT_TRUE(world.type(text));
    }
    std::optional<Rect> login = world.waitFor([](const Screen& s) { return s.named(kLoginTitle, "login"); });
    ASSERT_TRUE(login);
    ASSERT_TRUE(world.click(*login));
}

// Types the account into the shown login window with real keys, each field
// clicked and holding the keyboard first; the caller presses the button.
inline void TypeAccount(World& world)
{
    for (auto [field, text] : {std::pair{"mobile", kMobile}, std::pair{"password", kPassword}}) {
        std::optional<Rect> r = world.waitFor([&](const Screen& s) { return s.named(kLoginTitle, field); });
        ASSERT_TRUE(r) << "no " << field << " field";
        ASSERT_TRUE(world.click(*r));
        ASSERT_TRUE(world.waitActive(kLoginTitle));
        ASSERT_TRUE(world.type(text));
    }
}

// After the sign-in: the hardware device's card, then its private space,
// until `listed` is listed there.
inline void OpenPrivateSpace(World& world, const QString& listed)
{
    std::optional<Rect> card = world.waitFor([](const Screen& s) { return OnlineCard(s, kMainTitle, kHardwareId); }, 120000);
    ASSERT_TRUE(card) << "the hardware device did not come online";
    ASSERT_TRUE(world.click(*card, 2));
    std::optional<Rect> space = world.waitFor([](const Screen& s) { return s.texted(kMainTitle, QStringLiteral("私人空间")); });
    ASSERT_TRUE(space) << "the device's root was not listed";
    ASSERT_TRUE(world.click(*space, 2));
    ASSERT_TRUE(world.waitFor([&](const Screen& s) { return s.texted(kMainTitle, listed); }))
        << listed.toStdString() << " is not listed in the space";
}

}  // namespace e2e
