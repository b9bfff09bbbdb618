// The backup's first scan of a folder of QM_BENCH_FILES files (100,000; and
// a tenth of that, to show how the time grows), beside its anchor: walking
// the same tree breadth first with one status read of each file (size and
// times) and inserting the same rows (the same columns and values) into the
// same table (its statements taken from a database the store made, with the
// page cache the store takes for long lists) in one transaction, with plain
// SQLite. Files lie 1,000 to a sub-folder. The hashing and upload workers the
// scan wakes are replaced by no-ops, so only the scan is timed.
//
// The two sides take turns, the one to go first alternating, over
// QM_BENCH_ROUNDS rounds (5, at least 5), after an untimed walk that brings
// the tree into the cache; each round prints both sides and the anchor's
// time over the scan's (the scan's speed as a share of the anchor's). The
// last line gives min/median/max of each side and of the per-round ratios at
// the full size. A side that stores other than one row per file ends the
// benchmark with "FAILED", as does a round at the full size where the
// anchor's time is less than 0.6 of the scan's (goal: anchor/scan >= 0.6 in
// every round, the minimum of the rounds). The folder (under TMPDIR) goes
// in every case. The load average and the processors allowed are printed
// at the start and the end. QM_BENCH_ONLY=scan (or anchor) runs one side
// alone, for a profile. Run by hand (Release, both sides on the same two
// quiet cores):
//   taskset -c 6,7 build/bench/bench/bench_backup_scan
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>

#include "BenchSupport.h"
#include "engine/BackupRecords.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "quillmerecommon/TextConvert.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFilesPerFolder = 1000;
// The scan's speed as a share of the anchor's, in every round at the full
// size.
constexpr double kGoal = 0.6;
constexpr long long kUserId = 42;
const char* const kLabel = "D:\\Backup";

void noop(TaskEngine&, int, TaskPayload&) {}

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::int64_t rowCount(const std::string& device) {
    std::int64_t n = 0;
    for (const auto& [s, c] : DBHelper::getInstance().getTransferStatusCounts(device).uploadCounts) n += c;
    return n;
}

// "<root>/dNNN/fNNNNNN.txt", kFilesPerFolder to a folder.
void writeTree(const fs::path& root, int files) {
    for (int i = 0; i < files; ++i) {
        const fs::path folder = root / ("d" + std::to_string(i / kFilesPerFolder));
        if (i % kFilesPerFolder == 0) fs::create_directories(folder);
        std::ofstream(folder / ("f" + std::to_string(100000 + i) + ".txt")) << i;
    }
}

// The statements that make the upload table and its indexes, from a
// database the store made.
std::vector<std::string> uploadSchema() {
    std::vector<std::string> out;
    DeviceDB* dev = DBHelper::getInstance().getDeviceDB("vkp0schema");
    CppSQLite3Query q = dev->db.execQuery(
        "SELECT sql FROM sqlite_master WHERE tbl_name = 'quillmere_transfer_upload_file_infos' AND sql IS NOT NULL "
        "ORDER BY type DESC");  // the table before its indexes
    for (; !q.eof(); q.nextRow()) out.push_back(q.getStringField("sql"));
    return out;
}

bool run(sqlite3* db, const std::string& sql, std::string& failure) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    failure = message ? message : "failed";
    sqlite3_free(message);
    return false;
}

// The scan of a new task over `root`, on its own queue as the watcher posts
// it. Seconds, or -1 with why.
double scanSide(const fs::path& root, const std::string& device, int files, std::string& failure) {
    DBHelper& db = DBHelper::getInstance();
    db.addBackupTask(Utf8ToWide(root.string()), L"", device, Utf8ToWide(kLabel));
    const int id = db.getBackupIds(device).back();
    ProcessHelper& ph = ProcessHelper::getInstance();
    const int queue =
        ph.registerTaskQueue(device + "_" + std::to_string(id) + QueueSuffix::BACKUP_SCAN, TASK_BACKUP_SCAN);
    BackupQueueJob job{queue, device, id, false};
    ::sync();
    const auto t0 = Clock::now();
    ph.backupScanMain(job);
    const double t = secondsSince(t0);
    if (!ph.engine().waitIdle(std::chrono::seconds(120))) {
        failure = "the engine did not settle after the scan";
        return -1;
    }
    const std::int64_t rows = rowCount(device);
    if (rows != files) {
        failure = "the scan queued " + std::to_string(rows) + " rows for " + std::to_string(files) + " files";
        return -1;
    }
    return t;
}

// The anchor: the same walk with one status read a file and the same rows
// in one transaction. Seconds, or -1 with why.
double anchorSide(const fs::path& root, const fs::path& dbFile, const std::vector<std::string>& schema, int files,
                  std::string& failure) {
    auto removeFiles = [&] {
        std::error_code ec;
        for (const char* end : {"", "-wal", "-shm"}) fs::remove(dbFile.string() + end, ec);
    };
    removeFiles();
    sqlite3* db = nullptr;
    if (sqlite3_open(dbFile.c_str(), &db) != SQLITE_OK) failure = "cannot open " + dbFile.string();
    bool ok = failure.empty() && run(db, "PRAGMA journal_mode=WAL", failure);
    ok = ok && run(db, "PRAGMA cache_size=-" + std::to_string(DBHelper::kQueueingCacheKiB), failure);
    for (const auto& sql : schema) ok = ok && run(db, sql, failure);
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO quillmere_transfer_upload_file_infos(task_id, user_id, nas_path, "
                                  "parent_path, parent_label_id, backup_id, local_path, transfer_status, "
                                  "file_last_modify_timestamp, file_bytes, transfer_offset, file_hash, "
                                  "transfer_error_message, create_timestamp, finish_timestamp, is_backup_delay) "
                                  "VALUES(-1, ?, ?, ?, ?, 1, ?, 0, 0, ?, 0, '', '', ?, 0, 0)",
                                  -1, &st, nullptr) == SQLITE_OK;
    const std::string rootText = root.string();
    const std::string rootName = root.filename().string();
    ::sync();
    const auto t0 = Clock::now();
    long long newest = 0;
    ok = ok && run(db, "BEGIN", failure);
    std::deque<std::string> queue{rootText};
    const long long now = static_cast<long long>(std::time(nullptr));
    while (ok && !queue.empty()) {
        const std::string folder = queue.front();
        queue.pop_front();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        // The device folder of the files in it: the root's name and the
        // sub-folder, with the device's separator.
        std::string nas = rootName + folder.substr(rootText.size());
        std::replace(nas.begin(), nas.end(), '/', '\\');
        while (struct dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
            const std::string path = folder + "/" + e->d_name;
            if (e->d_type == DT_DIR) {
                queue.push_back(path);
                continue;
            }
            struct statx sx {};
            if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) continue;
            newest = std::max<long long>(newest, sx.stx_mtime.tv_sec);
            sqlite3_bind_int64(st, 1, kUserId);
            sqlite3_bind_text(st, 2, nas.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, rootText.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 4, kLabel, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 5, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 6, static_cast<sqlite3_int64>(sx.stx_size));
            sqlite3_bind_int64(st, 7, now);
            ok = sqlite3_step(st) == SQLITE_DONE;
            if (!ok) failure = sqlite3_errmsg(db);
            sqlite3_reset(st);
        }
        ::closedir(dir);
    }
    ok = ok && run(db, "COMMIT", failure);
    const double t = secondsSince(t0);
    sqlite3_finalize(st);
    long long rows = -1;
    sqlite3_stmt* count = nullptr;
    if (ok && sqlite3_prepare_v2(db, "SELECT count(*) FROM quillmere_transfer_upload_file_infos", -1, &count,
                                 nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    removeFiles();
    if (!ok) return -1;
    if (rows != files || newest == 0) {
        failure = "the anchor stored " + std::to_string(rows) + " rows for " + std::to_string(files) + " files";
        return -1;
    }
    return t;
}

struct SizeResult {
    int files = 0;
    std::vector<double> scan, anchor, ratio;
};

}  // namespace

int main() {
    const int full = std::getenv("QM_BENCH_FILES") ? std::max(10, std::atoi(std::getenv("QM_BENCH_FILES"))) : 100000;
    const int rounds = std::max(5, bench::rounds(5));
    bench::TempFolder temp("qm_bench_scan");
    if (!temp.valid()) {
        std::printf("FAILED: no temporary folder under %s\n", bench::tempRoot().c_str());
        return 1;
    }
    const fs::path home = temp.path();
    auto finish = [&](int code) {
        bench::printConditions("at the end");
        bench::leave(code, [&] { temp.remove(); });
    };
    bench::printConditions("at the start");

    setenv("QUILLMERE_HOME", home.c_str(), 1);
    Json::Value data;
    data["user"]["mobile"] = "13800000000";
    data["user"]["accountId"] = static_cast<Json::Int64>(kUserId);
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
                   TASK_BACKUP_UPLOAD_FILE, TASK_UPDATE_BACKUP_TOTAL_INFO, TASK_REFRESH_ENTRY, TASK_AUTO_REUPLOAD})
        ph.engine().setHandler(id, &noop);
    const std::vector<std::string> schema = uploadSchema();
    if (schema.empty()) {
        std::printf("FAILED: the store made no upload table\n");
        finish(1);
    }

    // QM_BENCH_ONLY=scan or anchor runs one side (no ratio is given).
    const char* only = std::getenv("QM_BENCH_ONLY");
    std::vector<SizeResult> sizes;
    for (int files : {full / 10, full}) {
        SizeResult size;
        size.files = files;
        const fs::path root = home / ("Photos" + std::to_string(files));
        writeTree(root, files);
        std::string failure;
        // An untimed walk: both sides find the tree in the cache.
        if (anchorSide(root, home / "warm.db", schema, files, failure) < 0) {
            std::printf("FAILED: %s\n", failure.c_str());
            finish(1);
        }
        std::printf("%d files, %d to a folder:\n", files, kFilesPerFolder);
        for (int round = 0; round < rounds; ++round) {
            double scan = 0, anchor = 0;
            for (int side = 0; side < 2; ++side) {
                const bool scanSideNow = (side == 0) == (round % 2 == 0);
                // One side alone, for a profile.
                if (only && std::string(only) != (scanSideNow ? "scan" : "anchor")) continue;
                const double t =
                    scanSideNow ? scanSide(root, "vkp0scan" + std::to_string(files) + "r" + std::to_string(round),
                                           files, failure)
                                : anchorSide(root, home / "anchor.db", schema, files, failure);
                if (t < 0) {
                    std::printf("FAILED in round %d: %s\n", round + 1, failure.c_str());
                    finish(1);
                }
                (scanSideNow ? scan : anchor) = t;
            }
            if (only) {
                std::printf("  round %d: %s %.3f s\n", round + 1, only, std::max(scan, anchor));
                continue;
            }
            size.scan.push_back(scan);
            size.anchor.push_back(anchor);
            size.ratio.push_back(anchor / scan);
            std::printf("  round %d (%s first): scan %.3f s, anchor %.3f s, anchor/scan %.2f\n", round + 1,
                        round % 2 == 0 ? "scan" : "anchor", scan, anchor, anchor / scan);
            std::fflush(stdout);
        }
        sizes.push_back(size);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    if (only) finish(0);
    for (const SizeResult& s : sizes) {
        const bench::Spread scan = bench::spreadOf(s.scan);
        std::printf("%7d files: scan %s s (%.1f us a file at the median), anchor %s s, anchor/scan %s\n", s.files,
                    bench::spreadText(scan).c_str(), scan.median * 1e6 / s.files,
                    bench::spreadText(bench::spreadOf(s.anchor)).c_str(),
                    bench::spreadText(bench::spreadOf(s.ratio), "%.2f").c_str());
    }
    const SizeResult& last = sizes.back();
    const double growth = bench::spreadOf(last.scan).median / bench::spreadOf(sizes.front().scan).median;
    std::printf("first scan of %d files: scan %s s, anchor (walk with one status read a file, same rows, one "
                "transaction) %s s (min/median/max); anchor/scan per round %s (goal >= 0.60 at the minimum); %.1fx "
                "the time for 10x the files\n",
                last.files, bench::spreadText(bench::spreadOf(last.scan)).c_str(),
                bench::spreadText(bench::spreadOf(last.anchor)).c_str(),
                bench::spreadText(bench::spreadOf(last.ratio), "%.2f").c_str(), growth);
    const double worst = bench::spreadOf(last.ratio).min;
    if (worst < kGoal) {
        std::printf("FAILED: anchor/scan %.2f in the worst round at %d files (goal >= %.2f in every round)\n", worst,
                    last.files, kGoal);
        finish(1);
    }
    finish(0);
}
