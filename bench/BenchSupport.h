#pragma once
// Small pieces the benchmarks share: waiting for a condition, counting
// finished rows (and giving up at once when one fails), a temporary folder
// that goes away, min and median of rounds, and the device entry of a
// hardware file to download.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "engine/ProcessHelper.h"
#include "support/TempDir.h"
#include "store/DBHelper.h"

namespace bench {

using Clock = std::chrono::steady_clock;

template <class F>
bool waitFor(F pred, int seconds = 1800) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline std::int64_t countOf(const TransferStatusCounts& c, bool upload, int status) {
    const auto& m = upload ? c.uploadCounts : c.downloadCounts;
    auto it = m.find(status);
    return it == m.end() ? 0 : it->second;
}

inline std::int64_t finished(const TransferStatusCounts& c, bool upload) {
    return countOf(c, upload, TRANSFER_STATUS_FINISHED);
}

// Waits until the device has `count` finished uploads (or downloads). A row
// that failed never finishes: then it stops at once, says so and gives
// false, as it does after `seconds`. `meanwhile` runs at every look.
inline bool waitForFinished(DBHelper& db, const std::string& device, bool upload, std::int64_t count,
                            int seconds = 1800, const std::function<void()>& meanwhile = {}) {
    bool failed = false;
    const bool done = waitFor(
        [&] {
            if (meanwhile) meanwhile();
            const TransferStatusCounts c = db.getTransferStatusCounts(device);
            failed = countOf(c, upload, TRANSFER_STATUS_FAILED) > 0;
            return failed || finished(c, upload) >= count;
        },
        seconds);
    if (failed) std::printf("%s failed: stopping\n", upload ? "an upload" : "a download");
    else if (!done) std::printf("gave up waiting for the %s after %d s\n", upload ? "upload" : "download", seconds);
    return done && !failed;
}

// The temporary folder: TMPDIR, else /tmp.
inline std::string tempRoot() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? std::string(dir) : std::string("/tmp");
}

// A new data folder in the system's temporary folder; the run ends when it
// cannot be made (the store would otherwise open the user's own).
inline std::string tempHome(const std::string& prefix) {
    const std::string made = qmtest::makeTempDir(prefix);
    if (made.empty()) {
        std::fprintf(stderr, "no temporary folder %sXXXXXX could be made\n", prefix.c_str());
        std::exit(2);
    }
    return made;
}

// A private folder in the system's temporary folder, removed with everything
// in it when the object goes.
class TempFolder {
public:
    explicit TempFolder(const char* prefix) : path_(qmtest::makeTempDir(std::string(prefix) + "_")) {}
    ~TempFolder() { remove(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    bool valid() const { return !path_.empty(); }
    void remove() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }

private:
    std::filesystem::path path_;
};

struct Summary {
    double min = 0;
    double median = 0;
};

inline Summary summarize(std::vector<double> values) {
    Summary s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.min = values.front();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return s;
}

// Min, median and max of a side's rounds, or of the ratios taken round by
// round (never a ratio of two sides' medians, which may come from different
// rounds).
struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

inline Spread spreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    const Summary m = summarize(values);
    s.min = m.min;
    s.median = m.median;
    s.max = *std::max_element(values.begin(), values.end());
    return s;
}

// "min/median/max" with the given format for each figure.
inline std::string spreadText(const Spread& s, const char* format = "%.3f") {
    char one[64];
    std::string out;
    for (double v : {s.min, s.median, s.max}) {
        std::snprintf(one, sizeof one, format, v);
        if (!out.empty()) out += "/";
        out += one;
    }
    return out;
}

// The machine's load average over 1, 5 and 15 minutes ("1.20 0.80 0.55"),
// printed beside the figures: a loaded machine stretches every side.
inline std::string loadAverage() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return "unknown";
    char text[128] = {};
    const bool read = std::fgets(text, sizeof text, f) != nullptr;
    std::fclose(f);
    if (!read) return "unknown";
    std::string out;
    int fields = 0;
    for (const char* p = text; *p && *p != '\n'; ++p) {
        if (*p == ' ' && ++fields == 3) break;
        out += *p;
    }
    return out;
}

// The processors this process may run on ("6,7"), as taskset left them:
// both sides of a measurement run on the same ones.
inline std::string allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return "unknown";
    std::string out;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) out += (out.empty() ? "" : ",") + std::to_string(cpu);
    return out;
}

// One line naming the conditions of a run: load average and processors.
inline void printConditions(const char* when) {
    std::printf("%s: load average %s, processors %s\n", when, loadAverage().c_str(), allowedCpus().c_str());
    std::fflush(stdout);
}

// Rounds from QM_BENCH_ROUNDS (default `fallback`, at least 1).
inline int rounds(int fallback) {
    const char* text = std::getenv("QM_BENCH_ROUNDS");
    return text ? std::max(1, std::atoi(text)) : fallback;
}

// Ends the benchmark: asks the engine's workers to stop and gives them up to
// `seconds` (one may be deep in a long task), runs `cleanUp` (removing the
// folder), and leaves without running static destructors under workers
// that may still be running.
template <class F>
[[noreturn]] void leave(int code, F cleanUp, int seconds = 30) {
    std::fflush(stdout);
    std::thread([] { ProcessHelper::getInstance().engine().stopAllTasks(); }).detach();
    ProcessHelper::getInstance().engine().waitIdle(std::chrono::seconds(seconds));
    cleanUp();
    std::fflush(stdout);
    std::_Exit(code);
}

// The listing entry of a hardware device's file, as a download takes it.
inline Json::Value hardwareFileEntry(long long fileId, const std::string& name, long long bytes,
                                     const std::string& md5) {
    Json::Value entry;
    entry["file_id"] = static_cast<Json::Int64>(fileId);
    entry["file_name"] = name;
    entry["file_size"] = static_cast<Json::Int64>(bytes);
    entry["hash"] = md5;
    entry["is_exists_in_nas"] = true;
    return entry;
}

}  // namespace bench
