// Queueing local files as upload rows, against a plain SQLite insert of the
// same rows in one transaction into the same table with the same indexes
// (taken from a database the store made), once as it is, once with a
// stat() of each file (the store must read each file's size and time) and
// once with the page cache the store takes for queueing; and
// choosing the next upload from a large waiting queue. Wall-clock time,
// QM_BENCH_ROUNDS rounds (3) of each, min and median; the ratios of the
// medians at the end.
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "helper/dbhelper/DBHelper.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 100000;
const char* const kDevice = "vkh0bench";

struct Setup {
    fs::path home;
    fs::path files;
    std::vector<std::wstring> paths;

    Setup()
    {
        home = bench::tempHome("qm_bench_");
        setenv("QUILLMERE_HOME", home.c_str(), 1);
        Json::Value data;
        data["user"]["mobile"] = "13800000000";
        ProcessHelper::getInstance().storeLoginData(data);
        UiHooks hooks;
        hooks.deliverResult = [](int, TaskPayload&) {}; // the UI frees what it gets
        hooks.taskWindowGetInstance = [] {};
        hooks.taskWindowRefreshEntry = [](const std::string&) {};
        SetUiHooks(hooks);
        // Only the queueing is measured: the work it starts (hashing and
        // uploading the rows to a device that is not there) would otherwise
        // go on writing to the store during the next measurement.
        auto idle = [](TaskEngine&, int, TaskPayload&) {};
        TaskEngine& engine = ProcessHelper::getInstance().engine();
        for (int task : {TASK_CALC_FILE, TASK_UPLOAD_FILE, TASK_AUTO_REUPLOAD, TASK_REFRESH_ENTRY})
            engine.setHandler(task, idle);
        files = home / "local" / "Photos";
        for (int d = 0; d < 100; ++d) fs::create_directories(files / std::to_string(d));
        paths.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            fs::path p = files / std::to_string(i % 100) / ("IMG_" + std::to_string(100000 + i) + ".jpg");
            std::ofstream(p) << "x";
            paths.push_back(p.wstring());
        }
    }
    ~Setup()
    {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
};

std::unique_ptr<Setup> g_setup;

Setup& setup()
{
    if (!g_setup) g_setup = std::make_unique<Setup>();
    return *g_setup;
}

// The statements that make the upload table and its indexes, read from a
// database the store itself made.
std::vector<std::string> uploadSchema(Setup& s)
{
    std::vector<std::string> out;
    fs::remove_all(s.home / "13800000000");
    DBHelper store;
    DeviceDB* dev = store.getDeviceDB(std::string(kDevice) + "schema");
    CppSQLite3Query q = dev->db.execQuery(
        "SELECT sql FROM sqlite_master WHERE tbl_name = 'quillmere_transfer_upload_file_infos' AND sql IS NOT NULL "
        "ORDER BY type DESC");  // the table before its indexes
    for (; !q.eof(); q.nextRow()) out.push_back(q.getStringField("sql"));
    return out;
}

void BM_QueueUploadRows(benchmark::State& state)
{
    Setup& s = setup();
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(s.home / "13800000000");
        auto store = std::make_unique<DBHelper>();
        store->getDeviceDB(std::string(kDevice) + std::to_string(round++));
        UploadRequest r;
        r.faccId = std::string(kDevice) + std::to_string(round - 1);
        r.rootParentLabelId = L"1";
        r.rootParentLocalPath = (s.home / "local").wstring();
        r.paths = s.paths;
        // What earlier rounds and the setup wrote (100,000 new files, removed
        // databases) goes to the disk now, not with the round's first commit.
        ::sync();
        state.ResumeTiming();
        store->addUploadFiles(r, 1);
        state.PauseTiming();
        const auto queued = store->countUnfinishedUploads(r.faccId);
        store.reset();
        // The work the queueing started (refreshes, task clean-up) ends here,
        // not inside the next measurement.
        if (!ProcessHelper::getInstance().engine().waitIdle(std::chrono::seconds(60)))
            state.SkipWithError("the engine did not settle");
        state.ResumeTiming();
        if (queued != kRows) {
            state.SkipWithError(("the store queued " + std::to_string(queued) + " rows").c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Runs one statement text; false (and the reason in `failure`) when it fails.
bool run(sqlite3* db, const std::string& sql, std::string& failure)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    failure = message ? message : "failed";
    sqlite3_free(message);
    return false;
}

// `statFiles`: each row also reads its file's size and time with one
// stat(), the least any real queueing of files must do. `cacheKiB`: the
// page cache (0: SQLite's own default). Every round inserts
// into a database of its own (a round that met the rows of an earlier one
// would only measure failing inserts), and any failure stops the benchmark.
void plainSqliteInsert(benchmark::State& state, bool statFiles, int cacheKiB = 0)
{
    Setup& s = setup();
    static int round = 0;
    static const std::vector<std::string> schema = uploadSchema(s);
    std::vector<std::string> utf8;
    utf8.reserve(s.paths.size());
    for (const auto& p : s.paths) utf8.push_back(fs::path(p).string());
    const std::string root = (s.home / "local").string();
    for (auto _ : state) {
        state.PauseTiming();
        ProcessHelper::getInstance().engine().waitIdle(std::chrono::seconds(60));
        const fs::path file = s.home / ("plain" + std::to_string(round++) + ".db");
        for (const char* end : {"", "-wal", "-shm"}) fs::remove(file.string() + end);
        std::string failure;
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) failure = "cannot open " + file.string();
        bool ok = failure.empty() && run(db, "PRAGMA journal_mode=WAL", failure);
        if (cacheKiB) ok = ok && run(db, "PRAGMA cache_size=-" + std::to_string(cacheKiB), failure);
        for (const auto& sql : schema) ok = ok && run(db, sql, failure);
        sqlite3_stmt* st = nullptr;
        ok = ok && sqlite3_prepare_v2(db,
                                      "INSERT INTO quillmere_transfer_upload_file_infos(task_id, user_id, nas_path, "
                                      "parent_path, parent_label_id, backup_id, local_path, transfer_status, "
                                      "file_last_modify_timestamp, file_bytes, transfer_offset, file_hash, "
                                      "transfer_error_message, create_timestamp, finish_timestamp, is_backup_delay) "
                                      "VALUES(1, 1, 'Photos', ?, '1', -1, ?, 0, ?, ?, 0, '', '', 1, 0, 0)",
                                      -1, &st, nullptr) == SQLITE_OK;
        ::sync();
        state.ResumeTiming();
        ok = ok && run(db, "BEGIN", failure);
        for (size_t i = 0; ok && i < utf8.size(); ++i) {
            const std::string& p = utf8[i];
            struct stat info {};
            if (statFiles && ::stat(p.c_str(), &info) != 0) info = {};
            sqlite3_bind_text(st, 1, root.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, p.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(st, 3, statFiles ? info.st_mtim.tv_sec : 0);
            sqlite3_bind_int64(st, 4, statFiles ? info.st_size : 1);
            ok = sqlite3_step(st) == SQLITE_DONE;
            if (!ok) failure = sqlite3_errmsg(db);
            sqlite3_reset(st);
        }
        ok = ok && run(db, "COMMIT", failure);
        state.PauseTiming();
        if (!ok && failure.empty()) failure = db ? sqlite3_errmsg(db) : "failed";
        sqlite3_finalize(st);
        sqlite3_close(db);
        for (const char* end : {"", "-wal", "-shm"}) fs::remove(file.string() + end);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError(("plain insert failed: " + failure).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PlainSqliteInsert(benchmark::State& state) { plainSqliteInsert(state, false); }
void BM_PlainSqliteInsertWithStat(benchmark::State& state) { plainSqliteInsert(state, true); }
// With the page cache the store gives its connection while it queues.
void BM_PlainSqliteInsertStoreCache(benchmark::State& state)
{
    plainSqliteInsert(state, false, DBHelper::kQueueingCacheKiB);
}

void BM_ChooseNextUpload(benchmark::State& state)
{
    Setup& s = setup();
    fs::remove_all(s.home / "13800000000");
    DBHelper store;
    const std::string device = std::string(kDevice) + "next";
    DeviceDB* dev = store.getDeviceDB(device);
    DBHelper::execDML(dev->db,
                      "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 99999) INSERT INTO "
                      "quillmere_transfer_upload_file_infos(task_id, user_id, parent_label_id, parent_path, local_path, "
                      "nas_path, file_last_modify_timestamp, file_hash, file_bytes, transfer_offset, transfer_status, "
                      "transfer_error_message, create_timestamp, finish_timestamp, backup_id, is_backup_delay) SELECT "
                      "1, 1, '1', '/r', '/r/f' || (100000 + i), 'r', 0, '', 1, 0, 0, '', 1000 + i / 10, 0, -1, 0 FROM c");
    for (auto _ : state) {
        UploadFileInfo row;
        benchmark::DoNotOptimize(store.getNextUploadFile(device, 0, &row));
    }
}

} // namespace

// Keeps the median rows per second of each benchmark for the closing ratio.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("items_per_second");
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && rate != run.counters.end())
                medians[run.run_name.function_name] = rate->second.value;
        }
    }
    std::map<std::string, double> medians;
};

double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

int main(int argc, char** argv)
{
    const int rounds = bench::rounds(3);
    benchmark::RegisterBenchmark("BM_QueueUploadRows", BM_QueueUploadRows)
        ->Iterations(1)->Repetitions(rounds)->UseRealTime()->ComputeStatistics("min", minimum)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlainSqliteInsert", BM_PlainSqliteInsert)
        ->Iterations(1)->Repetitions(rounds)->UseRealTime()->ComputeStatistics("min", minimum)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlainSqliteInsertWithStat", BM_PlainSqliteInsertWithStat)
        ->Iterations(1)->Repetitions(rounds)->UseRealTime()->ComputeStatistics("min", minimum)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PlainSqliteInsertStoreCache", BM_PlainSqliteInsertStoreCache)
        ->Iterations(1)->Repetitions(rounds)->UseRealTime()->ComputeStatistics("min", minimum)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ChooseNextUpload", BM_ChooseNextUpload)->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double engine = reporter.medians["BM_QueueUploadRows"];
    const double plain = reporter.medians["BM_PlainSqliteInsert"];
    const double plainStat = reporter.medians["BM_PlainSqliteInsertWithStat"];
    const double plainCache = reporter.medians["BM_PlainSqliteInsertStoreCache"];
    if (engine > 0 && plain > 0) {
        std::printf("%d rows, %d rounds: store %.0f rows/s, plain SQLite into the same indexed table %.0f rows/s "
                    "(medians, wall time); store/plain %.2f\n",
                    kRows, rounds, engine, plain, engine / plain);
    }
    if (engine > 0 && plainStat > 0) {
        std::printf("plain SQLite that also stats each file %.0f rows/s; store/plain-with-stat %.2f\n", plainStat,
                    engine / plainStat);
    }
    if (engine > 0 && plainCache > 0) {
        std::printf("plain SQLite with the store's %d KiB page cache %.0f rows/s; store/plain-with-that-cache %.2f\n",
                    DBHelper::kQueueingCacheKiB, plainCache, engine / plainCache);
    }
    bench::leave(0, [] { g_setup.reset(); });
}
