// An idle client sleeps: how often the real client's threads wake while
// nothing happens, at the login window and at the main window with both
// simulated devices online and no transfer, beside a bare Qt program of its
// own (qm_bare_window: one window, a line edit) idle on the same display at
// the same time. A wakeup is a context switch of any thread of the process
// (voluntary or not, /proc/<pid>/task/*/status, ThreadCounters.h), counted over
// the same QM_BENCH_SECONDS (60) for both sides, after QM_BENCH_SETTLE (5 s
// at the login window, six times that at the main window) for what a start
// or a sign-in leaves running (a channel to a device that loses the race
// gives up later, once). The device heartbeat (a thread of its own,
// "heartbeat", every five minutes) is left out and said when it ran. Xvfb
// with openbox and the simulator as the end-to-end test runs them; the
// client runs with its test probe (which rests while nothing happens) and
// is signed in through xdotool; every round has a world of its own. The
// simulator's answers during each count are given too (an idle client asks
// nothing). Goal: at most 1 wakeup a second at the median of the rounds, at
// both windows. Run by hand (Release):
//   QM_BENCH_ROUNDS=5 taskset -c 4,5 build/bench/bench/bench_ui_idle
#include "BenchSupport.h"
#include "MachineNote.h"
#include "ThreadCounters.h"
#include "XFirstPaint.h"
#include "e2e/E2eSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e;
using bench::spreadOf;

constexpr double kGoalPerSecond = 1.0;
const char* const kHeartbeatThread = "heartbeat";

[[noreturn]] void fail(World& world, const std::string& what)
{
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    world.close(true);
    std::_Exit(1);
}

size_t linesOf(const fs::path& file)
{
    std::ifstream in(file);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

struct Count {
    double client = 0, bare = 0;  // wakeups a second
    std::string threads;          // the client's threads that woke, by name
    bool heartbeat = false;
    size_t answers = 0;
};

// Both processes' wakeups over `seconds`, sampled every second.
Count countWakeups(World& world, pid_t client, pid_t bare, int seconds)
{
    using bench::ThreadCounters;
    ThreadCounters c(client, ThreadCounters::Kind::Wakeups), b(bare, ThreadCounters::Kind::Wakeups);
    const size_t before = linesOf(world.root / "logs" / "sim.log");
    if (!c.sample() || !b.sample()) fail(world, "a side is gone before its count");
    const auto started = Clock::now();
    for (int s = 1; s <= seconds; ++s) {
        std::this_thread::sleep_until(started + std::chrono::seconds(s));
        if (!c.sample() || !b.sample() || !world.client.running()) fail(world, "a side ended during its count");
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    Count out;
    out.client = c.total(kHeartbeatThread) / elapsed;
    out.bare = b.total() / elapsed;
    for (const auto& [name, n] : c.byName()) {
        if (n == 0) continue;
        if (name == kHeartbeatThread) out.heartbeat = true;
        char one[96];
        std::snprintf(one, sizeof one, "%s%s %.2f", out.threads.empty() ? "" : ", ", name.c_str(), n / elapsed);
        out.threads += one;
    }
    if (out.threads.empty()) out.threads = "none";
    out.answers = linesOf(world.root / "logs" / "sim.log") - before;
    return out;
}

int envSeconds(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

}  // namespace

int main()
{
    const int rounds = std::max(5, bench::rounds(5));
    const int seconds = envSeconds("QM_BENCH_SECONDS", 60);
    const int settle = envSeconds("QM_BENCH_SETTLE", 5);
    std::printf("wakeups of the idle client beside a bare Qt program, %d s a count; %s\n", seconds,
                bench::machineNote().c_str());
    std::vector<double> loginClient, loginBare, mainClient, mainBare;
    for (int round = 0; round < rounds; ++round) {
        World world(96);
        std::string error;
        if (!world.open(error)) {
            std::printf("FAILED: %s\n", error.c_str());
            return 1;
        }
        bench::XFirstPaint watch;
        if (!watch.open(world.display, error)) fail(world, error);
        Env bareEnv;
        for (auto& [key, value] : world.clientEnvironment())
            if (key != "QUILLMERE_PROBE") bareEnv.emplace_back(key, value);
        Child bare;
        watch.reset();
        if (!bare.start({BARE_WINDOW_PATH, "bare"}, bareEnv, world.root / "logs" / "bare.log"))
            fail(world, "the bare program did not start");
        if (!watch.wait("bare", 60000)) fail(world, "the bare window was not drawn");
        watch.reset();
        if (!world.startClient()) fail(world, "the client did not start");
        if (!watch.wait(kLoginTitle.toStdString(), 60000)) fail(world, "the login window was not drawn");
        std::this_thread::sleep_for(std::chrono::seconds(settle));
        const Count atLogin = countWakeups(world, world.client.pid(), bare.pid(), seconds);

        // Signed in as a user would: the fields typed, the button clicked.
        for (auto [field, text] : {std::pair{"mobile", kMobile}, std::pair{"password", kPassword}}) {
            std::optional<Rect> r =
                world.waitFor([&](const Screen& s) { return s.named(kLoginTitle, QString::fromUtf8(field)); });
            if (!r || !world.click(*r) || !world.type(text)) fail(world, std::string("no ") + field + " field");
        }
        std::optional<Rect> button = world.waitFor([](const Screen& s) { return s.named(kLoginTitle, "login"); });
        if (!button || !world.click(*button)) fail(world, "no login button");
        const bool home = world.waitFor(
                                   [](const Screen& s) {
                                       return OnlineCard(s, kMainTitle, "vkh000000000001")
                                                  ? OnlineCard(s, kMainTitle, "vkp000000000001")
                                                  : std::nullopt;
                                   },
                                   120000)
                              .has_value();
        if (!home) fail(world, "the home page did not show both devices online");
        std::this_thread::sleep_for(std::chrono::seconds(6 * settle));
        const Count atMain = countWakeups(world, world.client.pid(), bare.pid(), seconds);
        bare.stop();
        world.close();

        loginClient.push_back(atLogin.client);
        loginBare.push_back(atLogin.bare);
        mainClient.push_back(atMain.client);
        mainBare.push_back(atMain.bare);
        for (const auto& [where, c] : {std::pair{"login window", &atLogin}, std::pair{"main window", &atMain}})
            std::printf("round %d, %s: client %.2f wakeups/s (threads: %s)%s, bare %.2f/s; simulator answers "
                        "during the count: %zu\n",
                        round + 1, where, c->client, c->threads.c_str(),
                        c->heartbeat ? " (the heartbeat ran, left out)" : "", c->bare, c->answers);
        std::fflush(stdout);
    }
    bool missed = false;
    std::printf("%d rounds of %d s (min/median/max); %s\n", rounds, seconds, bench::machineNote().c_str());
    for (const auto& [where, client, bare] :
         {std::tuple{"login window", &loginClient, &loginBare}, std::tuple{"main window, no transfer", &mainClient,
                                                                              &mainBare}}) {
        const bench::Spread c = spreadOf(*client);
        const bool met = c.median <= kGoalPerSecond;
        missed = missed || !met;
        std::printf("wakeups a second at the %s: client %s, bare Qt program %s (goal <= %.0f at the median)%s\n",
                    where, bench::spreadText(c, "%.2f").c_str(), bench::spreadText(spreadOf(*bare), "%.2f").c_str(),
                    kGoalPerSecond, met ? "" : " FAILED");
    }
    return missed ? 1 : 0;
}
