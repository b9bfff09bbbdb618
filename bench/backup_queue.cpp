// Automatic backup, queueing only (the hashing and upload workers are
// replaced by no-ops): the time from a burst of QM_BENCH_FILES new files
// (10000) in a watched folder until every one has its backup upload row
// (watcher, change batches, store), beside the time of a first scan that
// queues the same number of files. The two take turns, the one to go first
// alternating, for QM_BENCH_ROUNDS rounds (5); min/median/max of each, and
// their ratio as the last line. A round that queues fewer rows than files
// ends the run with an error; the temporary folder (under TMPDIR) goes in
// every case.
#include "BenchSupport.h"
#include "engine/Backup.h"
#include "engine/BackupRecords.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "quillmerecommon/TextConvert.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void noop(TaskEngine&, int, TaskPayload&) {}

std::int64_t rowCount(const std::string& device) {
    std::int64_t n = 0;
    for (const auto& [s, c] : DBHelper::getInstance().getTransferStatusCounts(device).uploadCounts) n += c;
    return n;
}

// "<prefix><n><suffix>", built in place.
std::string named(char prefix, int n, const char* suffix = "") {
    std::string s(1, prefix);
    s += std::to_string(n);
    s += suffix;
    return s;
}

void writeFiles(const fs::path& root, int files) {
    for (int d = 0; d < 20; ++d) fs::create_directories(root / named('d', d));
    for (int i = 0; i < files; ++i) std::ofstream(root / named('d', i % 20) / named('f', i, ".txt")) << i;
}

int makeTask(const std::string& device, const fs::path& root) {
    DBHelper& db = DBHelper::getInstance();
    db.addBackupTask(Utf8ToWide(root.string()), L"", device, L"D:\\Backup");
    return db.getBackupIds(device).back();
}

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void summary(const char* what, std::vector<double> v, int files) {
    std::sort(v.begin(), v.end());
    const bench::Summary s = bench::summarize(v);
    std::printf("  %-8s min %.3f s  median %.3f s  max %.3f s  (%.0f files/s at the median)\n", what, s.min, s.median,
                v.back(), files / s.median);
}

}  // namespace

int main() {
    const int files = std::getenv("QM_BENCH_FILES") ? std::max(1, std::atoi(std::getenv("QM_BENCH_FILES"))) : 10000;
    const int rounds = bench::rounds(5);
    bench::TempFolder temp("qm_bench_backup");
    if (!temp.valid()) {
        std::printf("FAILED: no temporary folder under %s\n", bench::tempRoot().c_str());
        return 1;
    }
    const fs::path home = temp.path();
    auto finish = [&](int code) { bench::leave(code, [&] { temp.remove(); }); };
    auto fail = [&](const std::string& why) {
        std::printf("FAILED: %s\n", why.c_str());
        finish(1);
    };

    setenv("QUILLMERE_HOME", home.c_str(), 1);
    Json::Value data;
    data["user"]["mobile"] = "13800000000";
    data["user"]["accountId"] = 42;
    ProcessHelper& ph = ProcessHelper::getInstance();
    ph.storeLoginData(data);
    SetUiHooks(UiHooks{});
    static ResultFunctionSink results([](int, TaskPayload&) {});
    ResultHandOff::process().attach(&results);
    DBHelper& db = DBHelper::getInstance();
    db.createMainTables();
    db.upgradeMainTables();
    db.recordLoginAttempt("13800000000");
    for (int id : {TASK_CALC_FILE, TASK_UPLOAD_FILE, TASK_PARSE_UPLOAD_FOLDER, TASK_BACKUP_CALC_FILE,
                   TASK_BACKUP_UPLOAD_FILE, TASK_UPDATE_BACKUP_TOTAL_INFO, TASK_REFRESH_ENTRY})
        ph.engine().setHandler(id, &noop);

    int round = 0;
    // New files written into a watched folder until each has its row.
    auto watcherRound = [&] {
        const std::string device = "vkp0watch" + std::to_string(round);
        const fs::path root = home / device;
        fs::create_directories(root);
        const int id = makeTask(device, root);
        ph.startNasBackups(device);
        if (!bench::waitFor([&] { return IsBackupWatcherRunning(id) && !db.isBackupScanning(id); }, 120))
            fail("the watcher did not start");
        const auto t0 = Clock::now();
        writeFiles(root, files);
        if (!bench::waitFor([&] { return rowCount(device) >= files; }, 600))
            fail("the watcher queued " + std::to_string(rowCount(device)) + " of " + std::to_string(files) + " files");
        const double t = secondsSince(t0);
        StopBackupWatcher(id);
        if (!bench::waitFor([&] { return !IsBackupWatcherRunning(id); }, 120)) fail("the watcher did not stop");
        if (rowCount(device) != files)
            fail("the watcher queued " + std::to_string(rowCount(device)) + " rows for " + std::to_string(files) +
                 " files");
        std::error_code ec;
        fs::remove_all(root, ec);
        return t;
    };
    // A first scan of a folder that already holds the files, on the scan's
    // own queue as the watcher posts it.
    auto scanRound = [&] {
        const std::string device = "vkp0scan" + std::to_string(round);
        const fs::path root = home / device;
        writeFiles(root, files);
        const int id = makeTask(device, root);
        const int queue =
            ph.registerTaskQueue(device + "_" + std::to_string(id) + QueueSuffix::BACKUP_SCAN, TASK_BACKUP_SCAN);
        BackupQueueJob job{queue, device, id, false};
        const auto t0 = Clock::now();
        ph.backupScanMain(job);
        const double t = secondsSince(t0);
        if (rowCount(device) != files)
            fail("the first scan queued " + std::to_string(rowCount(device)) + " of " + std::to_string(files) +
                 " files");
        std::error_code ec;
        fs::remove_all(root, ec);
        return t;
    };

    std::vector<double> watched, scanned;
    for (; round < rounds; ++round) {
        double w = 0, s = 0;
        if (round % 2 == 0) {
            w = watcherRound();
            s = scanRound();
        } else {
            s = scanRound();
            w = watcherRound();
        }
        watched.push_back(w);
        scanned.push_back(s);
        std::printf("round %d (%s first): watcher %.3f s, first scan %.3f s\n", round + 1,
                    round % 2 == 0 ? "watcher" : "scan", w, s);
        std::fflush(stdout);
    }
    std::printf("%d files, %d rounds:\n", files, rounds);
    summary("watcher", watched, files);
    summary("scan", scanned, files);
    std::printf("watcher burst / first scan (medians): %.3f\n",
                bench::summarize(watched).median / bench::summarize(scanned).median);
    finish(0);
}
