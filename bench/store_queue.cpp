// Queueing local files as upload rows, against a plain SQLite insert of the
// same rows in one transaction; and choosing the next upload from a large
// waiting queue.
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "helper/dbhelper/DBHelper.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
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
        char tmpl[] = "/tmp/qm_bench_XXXXXX";
        home = mkdtemp(tmpl);
        setenv("QUILLMERE_HOME", home.c_str(), 1);
        Json::Value data;
        data["user"]["mobile"] = "13800000000";
        ProcessHelper::getInstance().storeLoginData(data);
        UiHooks hooks;
        hooks.deliverResult = [](int, TaskPayload&) {}; // the UI frees what it gets
        hooks.taskWindowGetInstance = [] {};
        hooks.taskWindowRefreshEntry = [](const std::string&) {};
        SetUiHooks(hooks);
        files = home / "local" / "Photos";
        for (int d = 0; d < 100; ++d) fs::create_directories(files / std::to_string(d));
        paths.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            fs::path p = files / std::to_string(i % 100) / ("IMG_" + std::to_string(100000 + i) + ".jpg");
            std::ofstream(p) << "x";
            paths.push_back(p.wstring());
        }
    }
    ~Setup() { fs::remove_all(home); }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_QueueUploadRows(benchmark::State& state)
{
    Setup& s = setup();
    int round = 0;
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
        state.ResumeTiming();
        store->addUploadFiles(r, 1);
        state.PauseTiming();
        benchmark::DoNotOptimize(store->countUnfinishedUploads(r.faccId));
        store.reset();
        ProcessHelper::getInstance().engine().waitIdle(std::chrono::seconds(60));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PlainSqliteInsert(benchmark::State& state)
{
    Setup& s = setup();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = s.home / ("plain" + std::to_string(round++) + ".db");
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
        sqlite3_exec(db,
                     "CREATE TABLE quillmere_transfer_upload_file_infos(file_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "task_id INTEGER, user_id INTEGER, parent_label_id VARCHAR(16), parent_path VARCHAR(1024), "
                     "local_path VARCHAR(2048), nas_path VARCHAR(2048), file_last_modify_timestamp BIGINT, file_hash "
                     "VARCHAR(64), file_bytes BIGINT, transfer_offset BIGINT, transfer_status INT, "
                     "transfer_error_message VCHAR(128), create_timestamp BIGINT, finish_timestamp BIGINT, backup_id "
                     "INT, is_backup_delay TINYINT)",
                     nullptr, nullptr, nullptr);
        std::vector<std::string> utf8;
        utf8.reserve(s.paths.size());
        for (const auto& p : s.paths) utf8.push_back(fs::path(p).string());
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO quillmere_transfer_upload_file_infos(task_id, user_id, nas_path, parent_path, "
                           "parent_label_id, backup_id, local_path, transfer_status, file_last_modify_timestamp, "
                           "file_bytes, transfer_offset, file_hash, transfer_error_message, create_timestamp, "
                           "finish_timestamp, is_backup_delay) VALUES(1, 1, 'Photos', ?, '1', -1, ?, 0, 0, 1, 0, '', '', "
                           "1, 0, 0)",
                           -1, &st, nullptr);
        const std::string root = (s.home / "local").string();
        for (const auto& p : utf8) {
            sqlite3_bind_text(st, 1, root.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, p.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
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

BENCHMARK(BM_QueueUploadRows)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSqliteInsert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseNextUpload)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
