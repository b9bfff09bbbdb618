// Queueing 100,000 local files as upload rows through the store, beside
// plain SQLite doing the same with equal settings: the same table with the
// same indexes (taken from a database the store made), the same page cache
// as the store takes for a long list, and the same open and status read of
// each file on a thread of its own (the store's own reader), all rows in
// one transaction. The two sides take turns, the one to go first
// alternating, QM_BENCH_ROUNDS rounds (5); each round checks that every row
// was stored. Then the choice of the next upload from a large waiting
// queue. Wall-clock time; min, median and max; the last line gives both
// sides and their ratio. Files and databases go under TMPDIR and are
// removed at the end, also when a round fails.
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "store/LocalFileFacts.h"
#include "BenchSupport.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 100000;
constexpr size_t kReadAhead = 1000;  // files the reader runs ahead, as the store's first transaction
const char* const kDevice = "vkh0bench";

struct Setup {
    fs::path home;
    fs::path files;
    std::vector<std::wstring> paths;
    std::vector<std::string> utf8;

    explicit Setup(const fs::path& folder) : home(folder)
    {
        setenv("QUILLMERE_HOME", home.c_str(), 1);
        Json::Value data;
        data["user"]["mobile"] = "13800000000";
        ProcessHelper::getInstance().storeLoginData(data);
        SetUiHooks(UiHooks{});
        // No window takes the results: they are freed as they come.
        static ResultFunctionSink results([](int, TaskPayload&) {});
        ResultHandOff::process().attach(&results);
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
        utf8.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            fs::path p = files / std::to_string(i % 100) / ("IMG_" + std::to_string(100000 + i) + ".jpg");
            std::ofstream(p) << "x";
            paths.push_back(p.wstring());
            utf8.push_back(p.string());
        }
    }
};

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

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

// One round of the store: a fresh database, all files queued. Seconds, or
// -1 (and why in `failure`) when not every row was stored.
double storeRound(Setup& s, int round, std::string& failure)
{
    fs::remove_all(s.home / "13800000000");
    auto store = std::make_unique<DBHelper>();
    UploadRequest r;
    r.faccId = std::string(kDevice) + std::to_string(round);
    store->getDeviceDB(r.faccId);
    r.rootParentLabelId = L"1";
    r.rootParentLocalPath = (s.home / "local").wstring();
    r.paths = s.paths;
    // What earlier rounds and the setup wrote goes to the disk now, not with
    // the round's first commit.
    ::sync();
    const auto t0 = Clock::now();
    const bool ok = store->addUploadFiles(r, 1, &failure);
    const double seconds = secondsSince(t0);
    const auto queued = store->countUnfinishedUploads(r.faccId);
    store.reset();
    // The work the queueing started ends here, not inside the next round.
    if (!ProcessHelper::getInstance().engine().waitIdle(std::chrono::seconds(60))) {
        failure = "the engine did not settle";
        return -1;
    }
    if (!ok || queued != kRows) {
        failure = "the store queued " + std::to_string(queued) + " of " + std::to_string(kRows) + " rows" +
                  (failure.empty() ? "" : ": " + failure);
        return -1;
    }
    return seconds;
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

// One round of plain SQLite with the store's settings, into a database of
// its own. Seconds, or -1 (and why in `failure`).
double plainRound(Setup& s, const std::vector<std::string>& schema, int round, std::string& failure)
{
    const fs::path file = s.home / ("plain" + std::to_string(round) + ".db");
    auto removeFiles = [&] {
        std::error_code ec;
        for (const char* end : {"", "-wal", "-shm"}) fs::remove(file.string() + end, ec);
    };
    removeFiles();
    const std::string root = (s.home / "local").string();
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) failure = "cannot open " + file.string();
    bool ok = failure.empty() && run(db, "PRAGMA journal_mode=WAL", failure);
    ok = ok && run(db, "PRAGMA cache_size=-" + std::to_string(DBHelper::kQueueingCacheKiB), failure);
    for (const auto& sql : schema) ok = ok && run(db, sql, failure);
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO quillmere_transfer_upload_file_infos(task_id, user_id, nas_path, "
                                  "parent_path, parent_label_id, backup_id, local_path, transfer_status, "
                                  "file_last_modify_timestamp, file_bytes, transfer_offset, file_hash, "
                                  "transfer_error_message, create_timestamp, finish_timestamp, is_backup_delay) "
                                  "VALUES(1, 1, 'Photos', ?, '1', -1, ?, 0, 0, ?, 0, '', '', 1, 0, 0)",
                                  -1, &st, nullptr) == SQLITE_OK;
    ::sync();
    const auto t0 = Clock::now();
    {
        LocalFactsReader facts(s.paths, kReadAhead);
        ok = ok && run(db, "BEGIN", failure);
        for (size_t first = 0; ok && first < s.utf8.size(); first += kReadAhead) {
            const size_t end = std::min(s.utf8.size(), first + kReadAhead);
            const LocalFileFacts* f = facts.take(first, end);
            for (size_t i = first; ok && i < end; ++i) {
                sqlite3_bind_text(st, 1, root.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 2, s.utf8[i].c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_int64(st, 3, f[i - first].size);
                ok = sqlite3_step(st) == SQLITE_DONE;
                if (!ok) failure = sqlite3_errmsg(db);
                sqlite3_reset(st);
            }
        }
        ok = ok && run(db, "COMMIT", failure);
    }
    const double seconds = secondsSince(t0);
    if (!ok && failure.empty()) failure = db ? sqlite3_errmsg(db) : "failed";
    sqlite3_finalize(st);
    sqlite3_stmt* count = nullptr;
    long long rows = -1;
    if (ok && sqlite3_prepare_v2(db, "SELECT count(*) FROM quillmere_transfer_upload_file_infos", -1, &count,
                                 nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    removeFiles();
    if (!ok) return -1;
    if (rows != kRows) {
        failure = "plain SQLite stored " + std::to_string(rows) + " of " + std::to_string(kRows) + " rows";
        return -1;
    }
    return seconds;
}

// Microseconds per choice of the next upload among 100,000 waiting rows.
double chooseNextUpload(Setup& s)
{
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
    const int calls = 2000;
    int found = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) {
        UploadFileInfo row;
        if (store.getNextUploadFile(device, 0, &row)) ++found;
    }
    const double us = secondsSince(t0) * 1e6 / calls;
    return found == calls ? us : -1;
}

void print(const char* what, const std::vector<double>& seconds)
{
    const bench::Summary m = bench::summarize(seconds);
    std::printf("%-60s min %.3f s  median %.3f s  max %.3f s  (%.0f rows/s at the median)\n", what, m.min, m.median,
                *std::max_element(seconds.begin(), seconds.end()), kRows / m.median);
}

} // namespace

int main()
{
    bench::TempFolder temp("qm_bench_store");
    if (!temp.valid()) {
        std::printf("FAILED: no temporary folder\n");
        return 1;
    }
    auto setup = std::make_unique<Setup>(temp.path());
    auto finish = [&](int code) { bench::leave(code, [&] { temp.remove(); }); };
    const std::vector<std::string> schema = uploadSchema(*setup);
    if (schema.empty()) {
        std::printf("FAILED: the store made no upload table\n");
        finish(1);
    }
    const int rounds = std::max(5, bench::rounds(5));
    std::vector<double> store, plain;
    for (int round = 0; round < rounds; ++round) {
        std::string failure;
        for (int side = 0; side < 2; ++side) {
            const bool storeSide = (side == 0) == (round % 2 == 0);
            const double t = storeSide ? storeRound(*setup, round, failure) : plainRound(*setup, schema, round, failure);
            if (t < 0) {
                std::printf("FAILED in round %d: %s\n", round + 1, failure.c_str());
                finish(1);
            }
            (storeSide ? store : plain).push_back(t);
        }
        std::printf("round %d: store %.3f s, plain SQLite %.3f s\n", round + 1, store.back(), plain.back());
        std::fflush(stdout);
    }
    const double us = chooseNextUpload(*setup);
    if (us < 0) {
        std::printf("FAILED: the next upload was not found every time\n");
        finish(1);
    }
    std::printf("choice of the next upload among %d waiting rows: %.1f us\n", kRows, us);
    print("store, queueing", store);
    print("plain SQLite, equal settings", plain);
    const double ratio = bench::summarize(plain).median / bench::summarize(store).median;
    std::printf("%d rows, %d alternated rounds (medians): store %.0f rows/s, plain SQLite with equal settings "
                "(same indexed table, %d KiB page cache, open+fstat per file on a reader thread, one transaction) "
                "%.0f rows/s; store/plain %.2f\n",
                kRows, rounds, kRows / bench::summarize(store).median, DBHelper::kQueueingCacheKiB,
                kRows / bench::summarize(plain).median, ratio);
    finish(0);
}
