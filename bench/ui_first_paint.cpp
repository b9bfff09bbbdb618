// Start-up seen from outside: from the exec of a program to its first
// window mapped and drawn into, as the X server reports it (a DAMAGE watch
// of the benchmark's own, XFirstPaint.h: no probe, nothing inside the
// program takes part), for the client's login window beside a bare Qt
// program of its own (qm_bare_window: one window, a line edit, nothing of
// the client). The client's side is timed twice: a first start, which also
// creates its store, and a later start on the store an earlier start made.
// Xvfb with openbox and the simulator, as the end-to-end test runs them;
// every side is started the same way (the same display, environment and
// processors: those this benchmark was started on, e.g. taskset -c 4,5,
// which every process it starts inherits) and is ended before the next
// starts; the three take turns, each round starting with the next one.
// Beside each time: the processor time the side's threads had used when its
// window was drawn (less stretched by a loaded machine than the clock), and
// the shared libraries it had mapped then (/proc/<pid>/maps; the HTTP and
// media libraries and the QR encoder must not be among them). Every ratio
// is taken round by round. Goal: each start of the client within 1.3x the
// bare program at the median. Run by hand (Release):
//   QM_BENCH_ROUNDS=7 taskset -c 4,5 build/bench/bench/bench_ui_first_paint
// QUILLMERE_BENCH_CLIENT=<program> times another build of the client.
#include "BenchSupport.h"
#include "ThreadCounters.h"
#include "MachineNote.h"
#include "XFirstPaint.h"
#include "e2e/E2eSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace e2e;
using bench::Spread;
using bench::spreadOf;

constexpr double kGoal = 1.3;

// The shared libraries a process has mapped (each file once).
std::set<std::string> librariesOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> out;
    for (std::string line; std::getline(in, line);) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos) out.insert(path);
    }
    return out;
}

struct Side {
    explicit Side(const char* n) : name(n) {}
    const char* name;
    std::vector<double> ms, cpuMs, libraries;
};

std::vector<double> perRound(const std::vector<double>& side, const std::vector<double>& base)
{
    std::vector<double> out;
    for (size_t i = 0; i < side.size() && i < base.size(); ++i) out.push_back(side[i] / base[i]);
    return out;
}

[[noreturn]] void fail(World& world, const std::string& what)
{
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    world.close(true);
    std::_Exit(1);
}

}  // namespace

int main()
{
    const int rounds = std::max(5, bench::rounds(7));
    const char* other = std::getenv("QUILLMERE_BENCH_CLIENT");
    const std::string client = other && *other ? other : CLIENT_PATH;
    std::printf("start to first painted window, seen from the X server; %s\n", bench::machineNote().c_str());
    World world(96);
    std::string error;
    if (!world.open(error)) {
        std::printf("FAILED: %s\n", error.c_str());
        return 1;
    }
    bench::XFirstPaint watch;
    if (!watch.open(world.display, error)) fail(world, error);
    // Both programs get the same environment: the world's, without the
    // client's test probe.
    Env env;
    for (auto& [key, value] : world.clientEnvironment())
        if (key != "QUILLMERE_PROBE") env.emplace_back(key, value);
    const fs::path firstHome = world.root / "home", laterHome = world.root / "home-later";
    fs::create_directories(laterHome);
    auto envWithHome = [&](const fs::path& home) {
        Env e = env;
        for (auto& [key, value] : e)
            if (key == "QUILLMERE_HOME") value = home.string();
        return e;
    };

    // Starts a side, waits for its first paint; the milliseconds from the
    // exec, and the side's processor time and libraries at that moment.
    auto timeStart = [&](Side& side, const std::vector<std::string>& argv, const Env& sideEnv, const char* title) {
        watch.reset();
        Child child;
        const auto started = Clock::now();
        if (!child.start(argv, sideEnv, world.root / "logs" / "client.log"))
            fail(world, std::string(side.name) + " did not start");
        const std::optional<Clock::time_point> painted = watch.wait(title, 60000);
        if (!painted) fail(world, std::string(side.name) + ": no window drawn within 60 s");
        side.ms.push_back(std::chrono::duration<double, std::milli>(*painted - started).count());
        side.cpuMs.push_back(bench::processorMsOf(child.pid()));
        const std::set<std::string> libraries = librariesOf(child.pid());
        side.libraries.push_back(static_cast<double>(libraries.size()));
        // What the login window never uses is opened at its first use.
        for (const std::string& library : libraries)
            for (const char* late : {"/libcurl.so", "/libvlc.so", "/libvlccore.so", "/libqrencode.so"})
                if (library.find(late) != std::string::npos)
                    fail(world, std::string(side.name) + " mapped " + library + " before its first window");
        // What was reported is a real paint: the window shows text and
        // edges, not one colour.
        const size_t colours = watch.coloursShown();
        if (colours < 3)
            fail(world, std::string(side.name) + ": the window reported drawn shows " + std::to_string(colours) +
                            " colours");
        child.stop();
    };

    const std::string login = kLoginTitle.toStdString();
    // The later starts find a store an earlier start made.
    {
        Side warmUp{"the client's first start"};
        timeStart(warmUp, {client}, envWithHome(laterHome), login.c_str());
    }
    Side bare{"bare Qt program"}, first{"client, first start"}, later{"client, later start"};
    Side* sides[] = {&bare, &first, &later};
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 3; ++i) {
            Side& side = *sides[(round + i) % 3];
            if (&side == &bare) {
                timeStart(side, {BARE_WINDOW_PATH, "bare"}, env, "bare");
            } else if (&side == &first) {
                std::error_code ec;
                for (const auto& entry : fs::directory_iterator(firstHome, ec)) fs::remove_all(entry.path(), ec);
                if (!fs::is_empty(firstHome, ec)) fail(world, "the data folder could not be emptied");
                timeStart(side, {client}, envWithHome(firstHome), login.c_str());
            } else {
                timeStart(side, {client}, envWithHome(laterHome), login.c_str());
            }
        }
        std::printf("round %d: bare %.0f ms (processor %.0f ms, %.0f libraries), client first start %.0f ms "
                    "(processor %.0f ms, %.0f libraries), later start %.0f ms (processor %.0f ms); "
                    "client/bare first %.2f, later %.2f\n",
                    round + 1, bare.ms.back(), bare.cpuMs.back(), bare.libraries.back(), first.ms.back(),
                    first.cpuMs.back(), first.libraries.back(), later.ms.back(), later.cpuMs.back(),
                    first.ms.back() / bare.ms.back(), later.ms.back() / bare.ms.back());
        std::fflush(stdout);
    }
    world.close();

    bool missed = false;
    std::printf("%d rounds (min/median/max); %s\n", rounds, bench::machineNote().c_str());
    for (const Side* side : sides)
        std::printf("  %s: %s ms, processor time %s ms, libraries mapped %s\n", side->name,
                    bench::spreadText(spreadOf(side->ms), "%.0f").c_str(),
                    bench::spreadText(spreadOf(side->cpuMs), "%.0f").c_str(),
                    bench::spreadText(spreadOf(side->libraries), "%.0f").c_str());
    for (const Side* side : {&first, &later}) {
        const Spread cpu = spreadOf(perRound(side->cpuMs, bare.cpuMs));
        std::printf("  processor time, %s / bare per round: %s\n", side->name, bench::spreadText(cpu, "%.2f").c_str());
    }
    for (const Side* side : {&first, &later}) {
        const Spread r = spreadOf(perRound(side->ms, bare.ms));
        const bool met = r.median <= kGoal;
        missed = missed || !met;
        std::printf("start to first painted window, %s / bare Qt program per round: %s (goal <= %.1f at the "
                    "median)%s\n",
                    side->name, bench::spreadText(r, "%.2f").c_str(), kGoal, met ? "" : " FAILED");
    }
    return missed ? 1 : 0;
}
