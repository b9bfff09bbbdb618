// Memory of one page of a folder listing when the device ignores the page
// size: the file pane asks the simulated hardware device for 100 entries of
// a label holding QM_BENCH_ENTRIES files (50,000); one side the device
// answers the page (100 entries), the other it answers every entry. The
// figure is the client's resident memory above idle while the page is read
// and handed to the windows (the engine's TASK_LIST_LABEL_FILES handler, as
// the file pane posts it), the simulator running in a process of its own.
//
// The sides alternate over QM_BENCH_ROUNDS rounds (5, at least 5), after an
// untimed listing of each. Each round prints both sides and their ratio; the
// last line gives min/median/max of each side and of the per-round ratios.
// A side that got anything but its 100 entries, or whose device sent other
// than the entries asked of it, ends the benchmark with "FAILED".
// The ratio counts a side below 16 KiB as 16 KiB: the stack pages of the
// worker thread each listing starts, below which the resident size of this
// process does not tell one answer from another.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "MemoryPeak.h"
#include "SimProcess.h"
#include "SimSignIn.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "peers/SimSecrets.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFloorKib = 16;

// What the windows were handed for the last page.
std::atomic<int> g_pages{0};
std::atomic<int> g_failures{0};
std::atomic<long long> g_entries{0};
std::atomic<long long> g_count{0};

void deliver(int taskId, TaskPayload& payload) {
    if (taskId == TASK_LIST_LABEL_FILES) {
        if (const auto* r = payload.as<LabelListResult>()) {
            const Json::Value& contents = JsonMember(r->answer, "contents");
            g_entries = contents.isArray() ? static_cast<long long>(contents.size()) : -1;
            g_count = JsonInt(r->answer, "count", -1);
        }
        ++g_pages;
    } else if (taskId == TASK_LIST_FAILED) {
        ++g_failures;
    }
}

struct Side {
    double kib = 0;      // above idle
    double ms = 0;
    long long listed = 0;  // entries the device sent
    bool ok = false;
};

Side listOnce(bench::SimProcess& sim, const std::string& label, bool whole, long long entries) {
    Side side;
    if (sim.ask(std::string("ignore-page-size ") + (whole ? "on" : "off")) != "ok") return side;
    ProcessHelper& ph = ProcessHelper::getInstance();
    const int pagesBefore = g_pages, failuresBefore = g_failures;
    bench::PeakSampler sampler;
    const long long idle = sampler.start();
    const auto t0 = Clock::now();
    ph.postTask(TASK_LIST_LABEL_FILES,
                new LabelListRequest{qmsim::kHardwareDeviceId, label, 0, 100, SORT_TYPE_NAME, true, L""});
    const bool answered = bench::waitFor([&] { return g_pages > pagesBefore || g_failures > failuresBefore; }, 300);
    side.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    side.kib = static_cast<double>(sampler.stop() - idle);
    side.listed = std::atoll(sim.ask("listed-entries").c_str());
    side.ok = answered && g_pages > pagesBefore && g_entries == 100 && g_count == entries &&
              side.listed == (whole ? entries : 100);
    return side;
}

std::vector<double> sorted(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
}

double median(const std::vector<double>& s) {
    const std::size_t n = s.size();
    return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

}  // namespace

int main() {
    const long long entries = std::getenv("QM_BENCH_ENTRIES") ? std::atoll(std::getenv("QM_BENCH_ENTRIES")) : 50000;
    const int rounds = std::max(5, bench::rounds(5));
    const std::string home = bench::tempHome("qm_bench_listing_");
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    setenv("QUILLMERE_TUNNEL_DIR", home.c_str(), 1);
    auto cleanUp = [&] {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    };

    bench::SimProcess sim;
    if (!sim.start(QM_SIM_PATH, {"--port", "0", "--tunnel-dir", home})) {
        std::printf("FAILED: the simulator did not start\n");
        bench::leave(1, cleanUp);
    }
    const std::string signedIn = bench::signInAndConnectHardware(sim.ask("cloud-url"));
    if (!signedIn.empty()) {
        std::printf("FAILED: %s\n", signedIn.c_str());
        bench::leave(1, [&] { sim.stop(); cleanUp(); });
    }
    UiHooks hooks;
    SetUiHooks(hooks);
    static ResultFunctionSink results(&deliver);
    ResultHandOff::process().attach(&results);
    const std::string label = sim.ask("add-label-files " + std::to_string(entries));
    if (label.empty() || label == "-1") {
        std::printf("FAILED: no label of %lld files\n", entries);
        bench::leave(1, [&] { sim.stop(); cleanUp(); });
    }

    std::printf("a page of 100 entries of a label of %lld files; the device answers the page, or every entry\n",
                entries);
    bool ok = listOnce(sim, label, false, entries).ok && listOnce(sim, label, true, entries).ok;
    if (!ok) std::printf("the untimed listings failed\n");
    std::vector<double> pageKib, wholeKib, ratios;
    for (int r = 0; r < rounds && ok; ++r) {
        Side page, whole;
        if (r % 2 == 0) {
            page = listOnce(sim, label, false, entries);
            whole = listOnce(sim, label, true, entries);
        } else {
            whole = listOnce(sim, label, true, entries);
            page = listOnce(sim, label, false, entries);
        }
        const double ratio = std::max(whole.kib, kFloorKib) / std::max(page.kib, kFloorKib);
        std::printf("round %d: 100-entry answer +%.0f KiB (%.0f ms, %lld sent)  %lld-entry answer +%.0f KiB "
                    "(%.0f ms, %lld sent)  ratio %.2f%s\n",
                    r + 1, page.kib, page.ms, page.listed, entries, whole.kib, whole.ms, whole.listed, ratio,
                    page.ok && whole.ok ? "" : "  (A SIDE FAILED)");
        ok = page.ok && whole.ok;
        pageKib.push_back(page.kib);
        wholeKib.push_back(whole.kib);
        ratios.push_back(ratio);
    }
    if (!ok) {
        std::printf("FAILED: a side got other than its page, or its device sent other than asked\n");
        bench::leave(1, [&] { sim.stop(); cleanUp(); });
    }
    const auto p = sorted(pageKib), w = sorted(wholeKib), q = sorted(ratios);
    std::printf("memory above idle: %lld-entry answer %.0f/%.0f/%.0f KiB, 100-entry answer %.0f/%.0f/%.0f KiB "
                "(min/median/max), ratio %.2f/%.2f/%.2f (sides below %.0f KiB counted as that)\n",
                entries, w.front(), median(w), w.back(), p.front(), median(p), p.back(), q.front(), median(q),
                q.back(), kFloorKib);
    bench::leave(0, [&] { sim.stop(); cleanUp(); });
}
