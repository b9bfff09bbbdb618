// The client on a Wayland compositor of the test's own (Weston, headless,
// no X server): it runs natively, names itself with the app id of its
// installed desktop entry (quillmere), draws its login window, and a term
// signal ends it with status 0. What the compositor does with a window's
// place is the compositor's: Wayland gives a program no say in it.
#include "e2e/E2eSession.h"
#include "support/ScreenshotDir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using namespace e2e;

#if defined(WESTON_PATH) && defined(WESTON_SCREENSHOOTER_PATH)
TEST(Wayland, TheClientRunsNativelyWithTheDesktopEntrysAppIdAndDrawsItsLoginWindow)
{
    const fs::path root = qmtest::makeTempDir("qm-wayland-");
    const fs::path run = root / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    const std::string socket = "qm-wayland-0";
    const Env session = {{"XDG_RUNTIME_DIR", run.string()}, {"DISPLAY", ""}};
    Child weston;
    ASSERT_TRUE(weston.start({WESTON_PATH, "--backend=headless-backend.so", "--use-pixman", "--socket=" + socket,
                              "--width=1920", "--height=1080", "--idle-time=0", "--debug"},
                             session, root / "weston.log"));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(run / socket); }, 60000)) << ReadText(root / "weston.log");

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
    const fs::path shots = root / "shots";
    fs::create_directories(shots);
    int whites = 0;
    QImage picture;
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::error_code ec;
            for (const auto& f : fs::directory_iterator(shots, ec)) fs::remove(f.path(), ec);
            Child shooter;
            if (!shooter.start({WESTON_SCREENSHOOTER_PATH}, {{"XDG_RUNTIME_DIR", run.string()}, {"WAYLAND_DISPLAY", socket}},
                               root / "shooter.log", shots))
                return false;
            if (!shooter.waitExit(30000)) return false;
            for (const auto& f : fs::directory_iterator(shots, ec))
                if (f.path().extension() == ".png") picture.load(QString::fromStdString(f.path().string()));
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

    ::kill(client.pid(), SIGTERM);
    const std::optional<int> status = client.waitExit(60000);
    ASSERT_TRUE(status) << "a term signal did not end the client";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    weston.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
}
#endif

}  // namespace
