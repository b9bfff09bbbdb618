/*
 * Keeps backup tasks in the main database's quillmere_backup_tasks table, guarded by mainMutex,
 * and relates them to each device database's backup-file and upload rows, guarded by that device's
 * mutex. A task row with user_id -1 and an empty facc_id and label_id is written by
 * createBackupTask and read back by getPendingBackupPath; addBackupTask removes it and inserts a
 * full row for the user found by currentUserId. Methods that need both databases take mainMutex
 * before the device mutex. deleteBackupTasks gives up both locks while it deletes upload rows and
 * delivers its result. QueueingHold pairs a larger page cache with a deferred log write-back on a
 * device connection for one stretch of queueing.
 */
#include "store/StoreInternal.h"
#include "store/StoreResults.h"

#include "results/TaskIds.h"
#include "store/StoreServices.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"

#include <optional>

using store_detail::readFirstRow;

// ---------------------------------------------------------------- records and queries

bool DBHelper::currentUserId(int64_t* userId)
{
    MutexGuard guard(mainMutex);
    // The user row is found by the login mobile. A null userId only asks whether such a row
    // exists.
    return readFirstRow(mainDB, "SELECT id FROM quillmere_user_infos WHERE login_mobile = ?", {getLoginMobile()},
                        [&](const CppSQLite3Query& q) {
                            if (userId) *userId = q.getInt64Field("id");
                        });
}

// getBackupIds calls this with mainMutex already held.
std::vector<int32_t> DBHelper::getBackupIdsLocked(const std::string& faccId)
{
    std::vector<int32_t> ids;
    int64_t userId = 0;
    // With no user row for the login, the list is empty.
    if (!currentUserId(&userId)) return ids;
    CppSQLite3Query q;
    // A nonzero result from execQuery leaves no query open, so an empty list comes back.
    if (execQuery(mainDB,
                  "SELECT backup_id FROM quillmere_backup_tasks WHERE user_id = ? AND facc_id = ? ORDER BY "
                  "create_timestamp ASC",
                  {userId, faccId}, q) != 0)
        return ids;
    try {
        // A read error stops the loop but keeps the ids gathered before it.
        for (; !q.eof(); q.nextRow()) ids.push_back(q.getIntField("backup_id"));
    } catch (const CppSQLite3Exception&) {
    }
    q.finalizeAndDestroy();
    return ids;
}

std::vector<int32_t> DBHelper::getBackupIds(const std::string& faccId)
{
    MutexGuard guard(mainMutex);
    return getBackupIdsLocked(faccId);
}

std::vector<BackupTaskInfo> DBHelper::getBackupTasks(const std::string& faccId)
{
    std::vector<BackupTaskInfo> tasks;
    // The ids are read under their own lock. A task deleted afterwards finds no row below and is
    // skipped.
    const std::vector<int32_t> ids = getBackupIds(faccId);
    if (ids.empty()) return tasks;
    DeviceDB* db = getDeviceDB(faccId);
    for (int32_t id : ids) {
        BackupTaskInfo info;
        info.backupId = id;
        int64_t totalCount = 0;
        {
            MutexGuard guard(mainMutex);
            CppSQLite3Query q;
            const std::string sql = "SELECT * FROM quillmere_backup_tasks WHERE backup_id = " + std::to_string(id);
            // A failed query drops this id from the result.
            if (execQuery(mainDB, sql.c_str(), {}, q) != 0) continue;
            bool found = false;
            try {
                if (!q.eof()) {
                    info.localPath = q.getStringField("local_path");
                    info.labelId = q.getStringField("label_id");
                    info.backupStatus = q.getIntField("backup_status");
                    info.createTimestamp = q.getInt64Field("create_timestamp");
                    // The finished count comes from the task row's backuped_count, not from the
                    // device rows.
                    info.statusCounts[TRANSFER_STATUS_FINISHED] = q.getInt64Field("backuped_count");
                    totalCount = q.getInt64Field("total_count");
                    info.totalBytes = q.getInt64Field("total_bytes");
                    found = true;
                }
            } catch (const CppSQLite3Exception&) {
                found = false;
            }
            q.finalizeAndDestroy();
            if (!found) continue;
        }
        {
            MutexGuard guard(db->mutex);
            CppSQLite3Query q;
            const std::string sql = "SELECT transfer_status, COUNT(1) AS total_count FROM "
                                    "quillmere_transfer_backup_file_infos WHERE backup_id = " +
                                    std::to_string(id) + " GROUP BY transfer_status";
            // If the count query fails, the task is left out of the result even though its row was
            // read.
            if (execQuery(db->db, sql.c_str(), {}, q) != 0) continue;
            try {
                for (; !q.eof(); q.nextRow()) {
                    const int status = q.getIntField("transfer_status");
                    // Only the failed and paused counts come from the device table. Every other
                    // status is folded into the waiting figure below.
                    if (status == TRANSFER_STATUS_FAILED || status == TRANSFER_STATUS_PAUSED)
                        info.statusCounts[status] = q.getInt64Field("total_count");
                }
            } catch (const CppSQLite3Exception&) {
            }
            q.finalizeAndDestroy();
            int64_t sum = 0;
            for (const auto& [status, n] : info.statusCounts) sum += n;
            // For example, total_count 100 with finished 60, failed 5 and paused 10 gives a rest
            // of 25, which becomes the waiting count. A rest of zero or less adds no waiting
            // entry.
            const int64_t rest = totalCount - sum;
            if (rest > 0) info.statusCounts[TRANSFER_STATUS_WAITING] = rest;
            tasks.push_back(info);
        }
    }
    return tasks;
}

bool DBHelper::getBackupTask(int32_t backupId, BackupTaskInfo* out)
{
    // Finds the task's device from its row, builds every task summary for that device, then picks
    // out this one.
    const std::string faccId = getBackupFaccId(backupId);
    for (const BackupTaskInfo& t : getBackupTasks(faccId)) {
        if (t.backupId == backupId) {
            if (out) *out = t;
            return true;
        }
    }
    return false;
}

bool DBHelper::readBackupColumn(int32_t backupId, const char* column, std::string* out)
{
    MutexGuard guard(mainMutex);
    // The column name is pasted into the SQL text and then read back under the same name through
    // getStringField. Each caller in this file passes a fixed name.
    const std::string sql =
        std::string("SELECT ") + column + " FROM quillmere_backup_tasks WHERE backup_id = " + std::to_string(backupId);
    return readFirstRow(mainDB, sql, {}, [&](const CppSQLite3Query& q) {
        if (out) *out = q.getStringField(column);
    });
}

std::wstring DBHelper::getBackupLocalPath(int32_t backupId)
{
    std::string v;
    return readBackupColumn(backupId, "local_path", &v) ? Utf8ToWide(v) : std::wstring();
}

std::wstring DBHelper::getBackupLabelId(int32_t backupId)
{
    std::string v;
    return readBackupColumn(backupId, "label_id", &v) ? Utf8ToWide(v) : std::wstring();
}

bool DBHelper::queryBackupLabelId(int32_t backupId, std::wstring& out)
{
    std::string v;
    if (!readBackupColumn(backupId, "label_id", &v)) return false;
    out = Utf8ToWide(v);
    return true;
}

std::string DBHelper::getBackupFaccId(int32_t backupId)
{
    std::string v;
    return readBackupColumn(backupId, "facc_id", &v) ? v : std::string();
}

bool DBHelper::isBackupTaskExists(int32_t backupId)
{
    // Selecting the literal 1 with a null out means only whether a row exists decides the answer.
    return readBackupColumn(backupId, "1", nullptr);
}

bool DBHelper::isBackupScanning(int32_t backupId)
{
    std::string v;
    // getStringField returns the integer column as text, so it is compared with the decimal text
    // of BACKUP_STATUS_SCANNING.
    return readBackupColumn(backupId, "backup_status", &v) && v == std::to_string(BACKUP_STATUS_SCANNING);
}

void DBHelper::setBackupStatus(int32_t backupId, int32_t status)
{
    MutexGuard guard(mainMutex);
    execDML(mainDB, "UPDATE quillmere_backup_tasks SET backup_status = ? WHERE backup_id = ?", {status, backupId});
}

void DBHelper::updateBackupTimestamps(int32_t backupId, int64_t lastScan, int64_t lastCreate, int64_t lastModify)
{
    MutexGuard guard(mainMutex);
    // Each timestamp only moves forward: with 500 stored and 400 passed, the condition fails and
    // 500 stays. A failed update (nonzero result) stops the later ones.
    if (execDML(mainDB,
                "UPDATE quillmere_backup_tasks SET last_scan_timestamp = ? WHERE backup_id = ? AND "
                "last_scan_timestamp < ?",
                {lastScan, backupId, lastScan}) != 0)
        return;
    if (execDML(mainDB,
                "UPDATE quillmere_backup_tasks SET last_create_timestamp = ? WHERE backup_id = ? AND "
                "last_create_timestamp < ?",
                {lastCreate, backupId, lastCreate}) != 0)
        return;
    execDML(mainDB,
            "UPDATE quillmere_backup_tasks SET last_modify_timestamp = ? WHERE backup_id = ? AND last_modify_timestamp < ?",
            {lastModify, backupId, lastModify});
}

void DBHelper::setBackupTotals(int32_t backupId, int64_t totalCount, int64_t totalBytes)
{
    MutexGuard guard(mainMutex);
    int64_t backuped = 0;
    // Without a task row, nothing is written.
    if (!readFirstRow(mainDB, "SELECT backuped_count FROM quillmere_backup_tasks WHERE backup_id = ?", {backupId},
                      [&](const CppSQLite3Query& q) { backuped = q.getInt64Field("backuped_count"); }))
        return;
    // The finished count never exceeds the new total. For example, 120 finished against a new
    // total of 100 is stored as 100.
    if (backuped > totalCount) backuped = totalCount;
    execDML(mainDB,
            "UPDATE quillmere_backup_tasks SET total_count = ?, backuped_count = ?, total_bytes = ? WHERE backup_id = ? ",
            {totalCount, backuped, totalBytes, backupId});
}

void DBHelper::recordCompleteBackupScan(int32_t backupId, int64_t lastScan, int64_t lastCreate, int64_t lastModify,
                                        int64_t totalCount, int64_t totalBytes, int32_t status)
{
    MutexGuard guard(mainMutex);
    // The three writes below share one transaction so that they are stored together.
    std::optional<CppSQLite3Transaction> tx;
    try {
        tx.emplace(mainDB);
    } catch (const CppSQLite3Exception&) {
        // No transaction to be had: each change commits on its own.
    }
    updateBackupTimestamps(backupId, lastScan, lastCreate, lastModify);
    setBackupTotals(backupId, totalCount, totalBytes);
    setBackupStatus(backupId, status);
    // Without a transaction there is nothing to commit; each write has already committed on its
    // own.
    if (!tx) return;
    try {
        // A failed commit is only logged, so no exception leaves this method.
        tx->commit();
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(std::string("backup scan end not stored: ") + e.errorMessage() + "\n");
    }
}

bool DBHelper::getBackupTaskJson(int32_t backupId, Json::Value& out)
{
    MutexGuard guard(mainMutex);
    int64_t userId = 0;
    // A user row for the login is required, even though the task query does not use the user id.
    if (!currentUserId(&userId)) return false;
    return readFirstRow(mainDB, "SELECT * FROM quillmere_backup_tasks WHERE backup_id = ?", {backupId},
                        [&](const CppSQLite3Query& q) {
                            out["backup_id"] = Json::Value(q.getIntField("backup_id"));
                            out["local_path"] = q.getStringField("local_path");
                            out["facc_id"] = q.getStringField("facc_id");
                            out["label_id"] = q.getStringField("label_id");
                            out["nas_label_path"] = q.getStringField("nas_label_path");
                            out["backup_status"] = Json::Value(q.getIntField("backup_status"));
                            for (const char* key : {"last_scan_timestamp", "last_create_timestamp",
                                                    "last_modify_timestamp", "total_count", "backuped_count",
                                                    "total_bytes"})
                                out[key] = Json::Value(static_cast<Json::Int64>(q.getInt64Field(key)));
                        });
}

// ---------------------------------------------------------------- creating, handing over, deleting

bool DBHelper::createBackupTask(const std::string& localPath)
{
    MutexGuard guard(mainMutex);
    // Any earlier pending row is removed first, so this call replaces the pending path rather than
    // adding a second one.
    execDML(mainDB, "DELETE FROM quillmere_backup_tasks WHERE user_id = -1 AND facc_id = '' AND label_id = ''");
    std::string error;
    // execDML fills error, and the text is logged on failure. Under INSERT OR IGNORE, a
    // conflicting row makes the insert do nothing, and the method still returns true.
    if (execDML(mainDB,
                "INSERT OR IGNORE INTO quillmere_backup_tasks(user_id, local_path, facc_id, label_id, "
                "create_timestamp) VALUES(-1, ?, '', '', ?)",
                {localPath, CurrentUnixTime()}, &error) != 0) {
        WriteLog("CREATE BACKUP TASK FAIL: local_path(%s), %s", __FILE__, "DBHelper::createBackupTask",
                 localPath.c_str(), error.c_str());
        return false;
    }
    return true;
}

std::string DBHelper::getPendingBackupPath()
{
    MutexGuard guard(mainMutex);
    std::string path;
    // If there is no pending row, path stays empty.
    readFirstRow(mainDB,
                 "SELECT local_path FROM quillmere_backup_tasks WHERE user_id = -1 AND facc_id = '' AND label_id = "
                 "'' LIMIT 1",
                 {}, [&](const CppSQLite3Query& q) { path = q.getStringField("local_path"); });
    return path;
}

bool DBHelper::addBackupTask(const std::wstring& localPath, const std::wstring& nasLabelPath,
                             const std::string& faccId, const std::wstring& labelId)
{
    MutexGuard guard(mainMutex);
    // The pending row from createBackupTask is dropped whether or not the new task is added.
    execDML(mainDB, "DELETE FROM quillmere_backup_tasks WHERE user_id = -1 AND facc_id = '' AND label_id = ''");
    int64_t userId = 0;
    if (!currentUserId(&userId)) return false;
    const std::string path = WideToUtf8(localPath);
    const std::string label = WideToUtf8(labelId);
    const SqlValues key{userId, path, faccId, label};
    {
        CppSQLite3Query q;
        if (execQuery(mainDB,
                      "SELECT 1 FROM quillmere_backup_tasks WHERE user_id = ? AND local_path = ? AND facc_id = ? AND "
                      "label_id = ?",
                      key, q) != 0)
            return false;
        // exists starts out true, so a read error counts as a duplicate and nothing is inserted.
        bool exists = true;
        try {
            exists = !q.eof();
        } catch (const CppSQLite3Exception&) {
        }
        q.finalizeAndDestroy();
        if (exists) return false;
    }
    // A new task starts with backup_status 1 and with all scan timestamps and counters at zero.
    if (execDML(mainDB,
                "INSERT OR IGNORE INTO quillmere_backup_tasks(user_id, local_path, facc_id, label_id, nas_label_path, "
                "backup_status, create_timestamp, last_scan_timestamp, last_create_timestamp, last_modify_timestamp, "
                "total_count, backuped_count, total_bytes) VALUES(?, ?, ?, ?, ?, 1, ?, 0, 0, 0, 0, 0, 0)",
                {userId, path, faccId, label, WideToUtf8(nasLabelPath), CurrentUnixTime()}) != 0)
        return false;
    CppSQLite3Query q;
    // The new backup_id is read back by the same four-part key to announce the task. A failure
    // here still returns true, because the row is already stored.
    if (execQuery(mainDB,
                  "SELECT backup_id FROM quillmere_backup_tasks WHERE user_id = ? AND local_path = ? AND facc_id = ? "
                  "AND label_id = ?",
                  key, q) == 0) {
        try {
            if (!q.eof()) store::postBackupTaskCreated(q.getIntField("backup_id"));
        } catch (const CppSQLite3Exception&) {
        }
        q.finalizeAndDestroy();
    }
    return true;
}

// Returns the local paths of the deleted tasks. Locks are taken main first, then device, matching
// the rest of this file.
std::vector<std::string> DBHelper::deleteBackupTasks(const std::string& faccId, const std::vector<int32_t>& backupIds)
{
    std::vector<std::string> folders;
    if (backupIds.empty()) return folders;
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard mainGuard(mainMutex);
    MutexGuard deviceGuard(db->mutex);
    for (int32_t id : backupIds) {
        CppSQLite3Query q;
        const std::string sql = "SELECT file_id FROM quillmere_transfer_upload_file_infos WHERE transfer_status NOT IN "
                                "(7) AND backup_id = " + std::to_string(id);
        if (execQuery(db->db, sql.c_str(), {}, q) != 0) continue;
        // One job per task carries the ids of the task's upload rows that this query selects.
        auto job = std::make_unique<FileTaskIdsJob>();
        job->deviceId = faccId;
        job->listKind = TASK_LIST_KIND_UPLOAD;
        try {
            for (; !q.eof(); q.nextRow()) job->fileIds.push_back(q.getInt64Field("file_id"));
        } catch (const CppSQLite3Exception&) {
        }
        q.finalizeAndDestroy();
        // No store lock is held while the rows go and the UI is told.
        deviceGuard.release();
        mainGuard.release();
        deleteUploadFiles(faccId, job->fileIds);
        store::deliver(results_, kFileTasksDeleted, std::move(job));
        mainGuard.reacquire();
        deviceGuard.reacquire();
    }
    // After every task's upload rows have been handled, the folders are read and then the task
    // rows and remaining unfinished upload rows are deleted, all under both locks.
    const std::string ids = JoinIds(backupIds);
    CppSQLite3Query q;
    const std::string select = "SELECT local_path FROM quillmere_backup_tasks WHERE backup_id IN (" + ids + ")";
    if (execQuery(mainDB, select.c_str(), {}, q) != 0) return folders;
    try {
        for (; !q.eof(); q.nextRow()) folders.push_back(q.getStringField("local_path"));
    } catch (const CppSQLite3Exception&) {
    }
    q.finalizeAndDestroy();
    const std::string delTasks = "DELETE FROM quillmere_backup_tasks WHERE backup_id IN (" + ids + ")";
    execDML(mainDB, delTasks.c_str());
    const std::string delRows = "DELETE FROM quillmere_transfer_upload_file_infos WHERE transfer_status NOT IN ("
                                SQL_STATUS_FINISHED ") AND "
                                "backup_id IN (" + ids + ")";
    execDML(db->db, delRows.c_str());
    return folders;
}

namespace {

// The log a queueing hold lets grow before it is written back all the same
// (pages of 4 KiB: 256 MiB).
constexpr int kHeldLogPages = 65536;

}  // namespace

// Both changes are made under the device mutex: the cache size first, then the log hold.
QueueingHold::QueueingHold(DeviceDB* db, int kibibytes) : db_(db)
{
    MutexGuard guard(db_->mutex);
    cache_ = std::make_unique<CppSQLite3CacheSize>(db_->db, kibibytes);
    log_ = std::make_unique<CppSQLite3LogHold>(db_->db, kHeldLogPages);
}

// end() takes the device mutex by itself, so it runs before the lock below. The cache size is then
// restored under that lock.
QueueingHold::~QueueingHold()
{
    (void)end();
    MutexGuard guard(db_->mutex);
    cache_.reset();
}

bool QueueingHold::end()
{
    MutexGuard guard(db_->mutex);
    // Returns the log hold's answer: true when the whole log was written back.
    return log_->end();
}

std::unique_ptr<QueueingHold> DBHelper::holdQueueing(const std::string& faccId)
{
    return std::make_unique<QueueingHold>(getDeviceDB(faccId), kQueueingCacheKiB);
}

void DBHelper::addBackupUploadFiles(int64_t userId, const std::string& faccId, int32_t backupId,
                                    const std::vector<std::wstring>& files, const UploadRowsOptions& options)
{
    std::wstring labelId;
    // A task deleted meanwhile has no destination and no root: its files are
    // not queued (they would go to the device's root).
    if (!queryBackupLabelId(backupId, labelId)) return;
    const std::wstring folder = getBackupLocalPath(backupId);
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Rows are inserted under the device lock, and the guard is passed along with them.
    insertUploadFiles(db, guard, UploadRowsTarget{faccId, -1, userId, backupId, labelId, folder}, files, nullptr,
                      options);
    store::startBackupCalcFile(faccId, backupId);
    store::startBackupUploadFile(faccId, backupId);
}
