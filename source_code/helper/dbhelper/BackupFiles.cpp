/*
 * Reads and changes the backup-file rows of a device's transfer store: a paged listing, a count, a
 * lookup of one row and its status, pausing and resuming by file, by task or for all tasks, and
 * deletion. Each method gets the device's DeviceDB from getDeviceDB and holds that store's mutex
 * while its SQL runs. The methods that restart work close the lock scope first and then call the
 * store's starters. Rows at status 7 are left out of listings, counts, pausing and the unfinished
 * delete.
 */
#include "helper/dbhelper/StoreInternal.h"

#include "helper/ProcessHelper/DebugOutput.h"
#include "helper/dbhelper/StoreServices.h"

using namespace store_detail;

// Returns one page of a task's rows, ordered by creation time and then local path; offset 100 with
// limit 50 gives rows 101 to 150. A failed query returns an empty vector, and a read error midway
// keeps the rows already read.
std::vector<BackupFileInfo> DBHelper::getBackupFiles(const std::string& faccId, int32_t backupId, int64_t offset,
                                                     int32_t limit)
{
    std::vector<BackupFileInfo> rows;
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    const std::string sql = "SELECT * FROM quillmere_transfer_backup_file_infos WHERE backup_id = " +
                            std::to_string(backupId) + " AND transfer_status != 7 ORDER BY create_timestamp, "
                            "local_path ASC LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
    std::string error;
    CppSQLite3Query q;
    if (execQuery(db->db, sql.c_str(), {}, q, &error) != 0) {
        DebugOutput(error);
        return rows;
    }
    try {
        // Rows are read with withFinish false, so finishTimestamp is not filled in for listings.
        for (; !q.eof(); q.nextRow()) rows.push_back(readBackupFileRow(q, false));
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(e.errorMessage());
    }
    // Reached after a full read and after a caught exception alike, so the query is finalized in
    // both cases.
    q.finalizeAndDestroy();
    return rows;
}

// Counts the task's rows whose status is not 7. The count comes from readCount, which is given no
// error string to fill.
int64_t DBHelper::countUnfinishedBackupFiles(const std::string& faccId, int32_t backupId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return readCount(db,
                     "SELECT COUNT(1) AS total_count FROM quillmere_transfer_backup_file_infos WHERE backup_id = " +
                         std::to_string(backupId) + " AND transfer_status != 7",
                     "total_count", nullptr);
}

// Looks up one row by file_id, this time with its finish timestamp. out may be null, which only
// tests whether the row exists. Returns false when the query fails, no row matches or the read
// throws, and out is written only after a complete read.
bool DBHelper::getBackupFile(const std::string& faccId, int64_t fileId, BackupFileInfo* out)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    std::string error;
    CppSQLite3Query q;
    const std::string sql = "SELECT * FROM quillmere_transfer_backup_file_infos WHERE file_id = " + std::to_string(fileId);
    if (execQuery(db->db, sql.c_str(), {}, q, &error) != 0) {
        DebugOutput(error);
        return false;
    }
    bool found = false;
    try {
        if (!q.eof()) {
            BackupFileInfo row = readBackupFileRow(q, true);
            if (out) *out = row;
            found = true;
        }
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(e.errorMessage());
    }
    q.finalizeAndDestroy();
    return found;
}

int32_t DBHelper::getBackupFileStatus(const std::string& faccId, int64_t fileId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return readStatus(db, "SELECT transfer_status FROM quillmere_transfer_backup_file_infos WHERE file_id = " +
                              std::to_string(fileId) + " ");
}

void DBHelper::setBackupFilesPaused(const std::string& faccId, bool pause, const std::vector<int64_t>& fileIds)
{
    // An empty list returns before getDeviceDB, so no store is opened or created for it.
    if (fileIds.empty()) return;
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    const std::string ids = JoinIds(fileIds);
    // On pause, every listed row not at 7 or 3 is set to 2. On resume, every listed row not at 7
    // is set to 0, so a row at 3 also goes back to 0.
    const std::string sql =
        pause ? "UPDATE quillmere_transfer_backup_file_infos SET transfer_status = 2 WHERE transfer_status NOT IN (7, "
                "3) AND file_id IN (" + ids + ")"
              : "UPDATE quillmere_transfer_backup_file_infos SET transfer_status = 0 WHERE transfer_status NOT IN (7) "
                "AND file_id IN (" + ids + ")";
    execDML(db->db, sql.c_str());
}

// Changes only the task's backup-file rows and starts nothing afterwards, unlike the variant that
// takes a list of tasks.
void DBHelper::setBackupFilesPausedForBackupId(const std::string& faccId, int32_t backupId, bool pause)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    const std::string id = std::to_string(backupId);
    const std::string sql = pause ? "UPDATE quillmere_transfer_backup_file_infos SET transfer_status = 2 WHERE "
                                    "backup_id = " + id + " AND transfer_status NOT IN (7, 3)"
                                  : "UPDATE quillmere_transfer_backup_file_infos SET transfer_status = 0 WHERE "
                                    "backup_id = " + id + " AND transfer_status NOT IN (7)";
    execDML(db->db, sql.c_str());
}

void DBHelper::setBackupFilesPausedForBackupIds(const std::string& faccId, bool pause,
                                                const std::vector<int32_t>& backupIds)
{
    {
        DeviceDB* db = getDeviceDB(faccId);
        MutexGuard guard(db->mutex);
        if (!backupIds.empty()) {
            const std::string ids = JoinIds(backupIds);
            const std::string sql = pause ? "UPDATE quillmere_transfer_backup_file_infos SET transfer_status = 2 WHERE "
                                            "backup_id IN (" + ids + ") AND transfer_status NOT IN (7, 3)"
                                          : "UPDATE quillmere_transfer_backup_file_infos SET transfer_status = 0 WHERE "
                                            "backup_id IN (" + ids + ") AND transfer_status NOT IN (7)";
            execDML(db->db, sql.c_str());
            // The task's rows in the upload queue follow the task, or a
            // paused task would go on sending.
            const std::string rows = pause ? "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = 2 WHERE "
                                             "backup_id IN (" + ids + ") AND transfer_status NOT IN (7, 3)"
                                           : "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = 0 WHERE "
                                             "backup_id IN (" + ids + ") AND transfer_status NOT IN (7)";
            execDML(db->db, rows.c_str());
        }
    }
    // Called even when backupIds is empty.
    store::startUploadTasks(faccId);
}

void DBHelper::setAllBackupFilesPaused(const std::string& faccId, bool pause)
{
    {
        DeviceDB* db = getDeviceDB(faccId);
        MutexGuard guard(db->mutex);
        // Unlike the per-file and per-task resumes, this resume also leaves rows at 3 as they are.
        execDML(db->db, pause ? "UPDATE quillmere_transfer_backup_file_infos SET transfer_status = 2 WHERE "
                                "transfer_status NOT IN (7, 3)"
                              : "UPDATE quillmere_transfer_backup_file_infos SET transfer_status = 0 WHERE "
                                "transfer_status NOT IN (7, 3)");
    }
    // Runs after the lock is released. On pause and on resume alike, every task id gets both a
    // calculation start and an upload start.
    for (int32_t backupId : getBackupIds(faccId)) {
        store::startBackupCalcFile(faccId, backupId);
        store::startBackupUploadFile(faccId, backupId);
    }
}

void DBHelper::deleteBackupFiles(const std::string& faccId, const std::vector<int64_t>& fileIds)
{
    {
        DeviceDB* db = getDeviceDB(faccId);
        MutexGuard guard(db->mutex);
        if (!fileIds.empty()) {
            const std::string sql =
                "DELETE FROM quillmere_transfer_backup_file_infos WHERE file_id IN (" + JoinIds(fileIds) + ")";
            execDML(db->db, sql.c_str());
        }
    }
    store::startUploadTasks(faccId);
}

// Keeps the task's rows at status 7 and starts nothing afterwards.
void DBHelper::deleteUnfinishedBackupFiles(const std::string& faccId, int32_t backupId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    const std::string sql = "DELETE FROM quillmere_transfer_backup_file_infos WHERE backup_id = " +
                            std::to_string(backupId) + " AND transfer_status != 7";
    execDML(db->db, sql.c_str());
}
