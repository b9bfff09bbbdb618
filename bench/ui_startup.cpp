// How soon the user sees the client: from starting the process to the login
// window on screen, beside a bare Qt window (a line edit in a window of the
// login window's size, nothing else) started the same way on the same
// display; and from the press on the login button to the home page with
// both simulated devices online. The real client and quillmere-sim on Xvfb
// with openbox, driven by xdotool as the end-to-end test does; both windows
// are seen through the same probe (written every 50 ms), so each figure is
// late by up to 50 ms alike. The two take turns in every round (the order
// alternates); every round has a display, simulator and folder of its own
// (under TMPDIR), removed at its end, also when it fails. Run by hand
// (Release, on quiet cores):
//   taskset -c 6,7 build/rel/bench/bench_ui_startup [rounds]
// Goal: start to login window within 1.2x the bare window (the last line).
#include "e2e/E2eSession.h"
#include "platform/ui/UIProbe.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace e2e;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty()) return {};
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

const QString kBareTitle = QStringLiteral("bare");

// The bare side: what any Qt program shows first, seen by the same probe.
int bareWindow(int argc, char** argv)
{
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QApplication app(argc, argv);
    StartUiProbeFromEnvironment();
    QWidget window;
    window.setWindowTitle(kBareTitle);
    auto* edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("mobile"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    window.resize(420, 560);
    window.show();
    return app.exec();
}

[[noreturn]] void fail(World& world, const char* what)
{
    std::printf("FAILED: %s\n", what);
    std::fflush(stdout);
    world.close(true);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bareWindow(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<double> bare, toLogin, toHome;
    for (int round = 0; round < rounds; ++round) {
        World world(96);
        std::string error;
        if (!world.open(error)) {
            std::printf("FAILED: %s\n", error.c_str());
            return 1;
        }
        for (int side = 0; side < 2; ++side) {
            std::error_code ec;
            fs::remove(world.probe, ec);
            if ((side + round) % 2 == 0) {
                world.clientCommand = {self, "--bare-window"};
                const auto started = Clock::now();
                if (!world.startClient()) fail(world, "the bare window did not start");
                if (!world.waitFor([&](const Screen& s) { return s.named(kBareTitle, QStringLiteral("mobile")); }))
                    fail(world, "the bare window did not show");
                bare.push_back(msSince(started));
                world.client.stop();
                continue;
            }
            world.clientCommand.clear();
            const QString login = kLoginTitle;
            const auto started = Clock::now();
            if (!world.startClient()) fail(world, "the client did not start");
            std::optional<Rect> mobile =
                world.waitFor([&](const Screen& s) { return s.named(login, QStringLiteral("mobile")); });
            if (!mobile) fail(world, "no login window");
            toLogin.push_back(msSince(started));
            world.click(*mobile);
            world.type(kMobile);
            std::optional<Rect> password =
                world.waitFor([&](const Screen& s) { return s.named(login, QStringLiteral("password")); });
            if (!password) fail(world, "no password field");
            world.click(*password);
            world.type(kPassword);
            std::optional<Rect> button =
                world.waitFor([&](const Screen& s) { return s.named(login, QStringLiteral("login")); });
            if (!button) fail(world, "no login button");
            const auto pressed = Clock::now();
            world.click(*button);
            const bool home = world.waitFor(
                                       [](const Screen& s) {
                                           return OnlineCard(s, kMainTitle, "vkh000000000001")
                                                      ? OnlineCard(s, kMainTitle, "vkp000000000001")
                                                      : std::nullopt;
                                       },
                                       120000)
                                  .has_value();
            if (!home) fail(world, "the home page did not show both devices online");
            toHome.push_back(msSince(pressed));
            world.client.stop();
        }
        std::printf("round %d: bare window %.0f ms, login window %.0f ms, home page %.0f ms\n", round + 1, bare.back(),
                    toLogin.back(), toHome.back());
        std::fflush(stdout);
    }
    const Spread b = spreadOf(bare), l = spreadOf(toLogin), h = spreadOf(toHome);
    std::printf("login press to home page filled (min / median / max): %.0f / %.0f / %.0f ms\n", h.min, h.median,
                h.max);
    std::printf("start to first window (min / median / max of %d rounds): bare Qt window %.0f / %.0f / %.0f ms, "
                "login window %.0f / %.0f / %.0f ms; ratio %.2f (goal <= 1.2)\n",
                rounds, b.min, b.median, b.max, l.min, l.median, l.max, l.median / b.median);
    return 0;
}
