// Automatic backup: time from a burst of new files in a watched folder until
// every one has its backup upload row (watcher, change batches, store), and
// the time of a first scan that queues the same number of files. The upload
// workers are replaced by no-ops: only the queueing is measured.
#include "BenchSupport.h"
#include "helper/ProcessHelper/Backup.h"
#include "helper/ProcessHelper/BackupRecords.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "helper/dbhelper/DBHelper.h"
#include "quillmerecommon/TextConvert.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;

void noop(TaskEngine&, int, TaskPayload&) {}

struct Setup {
    fs::path home;
    Setup() {
        home = bench::tempHome("qm_bench_backup_");
        setenv("QUILLMERE_HOME", home.c_str(), 1);
        Json::Value data;
        data["user"]["mobile"] = "13800000000";
        data["user"]["accountId"] = 42;
        ProcessHelper::getInstance().storeLoginData(data);
        UiHooks hooks;
        hooks.deliverResult = [](int, TaskPayload&) {};
        hooks.taskWindowGetInstance = [] {};
        hooks.taskWindowRefreshEntry = [](const std::string&) {};
        SetUiHooks(hooks);
        DBHelper& db = DBHelper::getInstance();
        db.createMainTables();
        db.upgradeMainTables();
        db.recordLoginAttempt("13800000000");
        TaskEngine& e = ProcessHelper::getInstance().engine();
        for (int id : {TASK_CALC_FILE, TASK_UPLOAD_FILE, TASK_PARSE_UPLOAD_FOLDER, TASK_BACKUP_CALC_FILE,
                       TASK_BACKUP_UPLOAD_FILE, TASK_UPDATE_BACKUP_TOTAL_INFO, TASK_REFRESH_ENTRY})
            e.setHandler(id, &noop);
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
};

std::unique_ptr<Setup> g_setup;

Setup& setup() {
    if (!g_setup) g_setup = std::make_unique<Setup>();
    return *g_setup;
}

std::int64_t rowCount(const std::string& device) {
    std::int64_t n = 0;
    for (const auto& [s, c] : DBHelper::getInstance().getTransferStatusCounts(device).uploadCounts) n += c;
    return n;
}

void writeFiles(const fs::path& root) {
    for (int d = 0; d < 20; ++d) fs::create_directories(root / ("d" + std::to_string(d)));
    for (int i = 0; i < kFiles; ++i)
        std::ofstream(root / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i) + ".txt")) << i;
}

int makeTask(const std::string& device, const fs::path& root) {
    DBHelper& db = DBHelper::getInstance();
    db.addBackupTask(Utf8ToWide(root.string()), L"", device, L"D:\\Backup");
    return db.getBackupIds(device).back();
}

void BM_WatcherQueuesBurst(benchmark::State& state) {
    Setup& s = setup();
    ProcessHelper& ph = ProcessHelper::getInstance();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string device = "vkp0watch" + std::to_string(round++);
        const fs::path root = s.home / device;
        fs::create_directories(root);
        const int id = makeTask(device, root);
        ph.startNasBackups(device);
        while (!IsBackupWatcherRunning(id) || DBHelper::getInstance().isBackupScanning(id))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.ResumeTiming();
        writeFiles(root);
        while (rowCount(device) < kFiles) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state.PauseTiming();
        StopBackupWatcher(id);
        while (IsBackupWatcherRunning(id)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.ResumeTiming();
    }
    state.counters["files_per_s"] = benchmark::Counter(kFiles * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WatcherQueuesBurst)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FirstScanQueuesFolder(benchmark::State& state) {
    Setup& s = setup();
    ProcessHelper& ph = ProcessHelper::getInstance();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string device = "vkp0scan" + std::to_string(round++);
        const fs::path root = s.home / device;
        writeFiles(root);
        const int id = makeTask(device, root);
        state.ResumeTiming();
        BackupQueueJob job{FIRST_NAMED_TASK_ID, device, id, false};
        ph.backupScanMain(job);
        state.PauseTiming();
        if (rowCount(device) != kFiles) state.SkipWithError("not every file was queued");
        state.ResumeTiming();
    }
    state.counters["files_per_s"] = benchmark::Counter(kFiles * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstScanQueuesFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::leave(0, [] { g_setup.reset(); });
}
