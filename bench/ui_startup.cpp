// How soon the user sees the client: from starting the process to the login
// window on screen, and from the press on the login button to the home page
// with both simulated devices online. The real client and quillmere-sim on
// Xvfb with openbox, driven by xdotool as the end-to-end test does; the
// client's probe (written every 50 ms) tells what is on screen, so each
// figure is late by up to 50 ms. Run by hand (Release):
//   build/rel/bench/bench_ui_startup [rounds]
#include "e2e/E2eSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace e2e;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString login = QStringLiteral("登录Orvanta");
    std::vector<double> toLogin, toHome;
    for (int round = 0; round < rounds; ++round) {
        World world(96);
        std::string error;
        if (!world.open(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const auto started = Clock::now();
        if (!world.startClient()) return 1;
        std::optional<Rect> mobile = world.waitFor([&](const Screen& s) { return s.named(login, QStringLiteral("mobile")); });
        if (!mobile) {
            world.close(true);
            return 1;
        }
        toLogin.push_back(msSince(started));
        world.click(*mobile);
        world.type("13800000000");
        std::optional<Rect> password = world.waitFor([&](const Screen& s) { return s.named(login, QStringLiteral("password")); });
        if (!password) return 1;
        world.click(*password);
        world.type("quillmere123");
        std::optional<Rect> button = world.waitFor([&](const Screen& s) { return s.named(login, QStringLiteral("login")); });
        if (!button) return 1;
        const auto pressed = Clock::now();
        world.click(*button);
        const bool home = world.waitFor(
            [](const Screen& s) {
                const QString main = QStringLiteral("Orvanta");
                return OnlineCard(s, main, "vkh000000000001") ? OnlineCard(s, main, "vkp000000000001") : std::nullopt;
            },
            120000).has_value();
        if (!home) {
            world.close(true);
            return 1;
        }
        toHome.push_back(msSince(pressed));
        std::printf("round %d: login window %.0f ms, home page %.0f ms\n", round + 1, toLogin.back(), toHome.back());
    }
    std::printf("median of %d: start to login window %.0f ms (min %.0f); login press to home page filled %.0f ms (min %.0f)\n",
                rounds, median(toLogin), *std::min_element(toLogin.begin(), toLogin.end()), median(toHome),
                *std::min_element(toHome.begin(), toHome.end()));
    return 0;
}
