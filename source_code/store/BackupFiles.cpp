/*
 * Reads and changes one device's rows of the backup-file table. Each method gets the device
 * database through getDeviceDB and holds that database's mutex while its statement runs. Reads go
 * through the store_detail helpers (readRows, readCount, readRecord, readStatus), with
 * readBackupFileRow turning a row into a BackupFileInfo. Pausing or starting backup work also
 * moves the matching rows of the upload table. Methods that call store services do so only after
 * the block holding the device lock has closed.
 */
#include "store/StoreInternal.h"

#include "results/DebugOutput.h"
#include "store/StoreServices.h"

using namespace store_detail;

// Pages through one backup's files that are not finished, ordered by create_timestamp and then by
// local_path. The limit and offset go straight into LIMIT and OFFSET, so a limit of 50 with an
// offset of 100 returns the third page of 50.
std::vector<BackupFileInfo> DBHelper::getBackupFiles(const std::string& faccId, int32_t backupId, int64_t offset,
                                                     int32_t limit)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    const std::string sql = "SELECT * FROM quillmere_transfer_backup_file_infos WHERE backup_id = " +
                            std::to_string(backupId) + " AND transfer_status != " SQL_STATUS_FINISHED
                                                       " ORDER BY create_timestamp, "
                            "local_path ASC LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
    return readRows<BackupFileInfo>(db, sql, {}, [](const CppSQLite3Query& q) { return readBackupFileRow(q, false); });
}

// Counts the same rows that getBackupFiles pages through: the same backup_id and every status
// except finished. A caller can set its page positions against this total.
int64_t DBHelper::countUnfinishedBackupFiles(const std::string& faccId, int32_t backupId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return readCount(db,
                     "SELECT COUNT(1) AS total_count FROM quillmere_transfer_backup_file_infos WHERE backup_id = " +
                         std::to_string(backupId) + " AND transfer_status != " SQL_STATUS_FINISHED,
                     "total_count", nullptr);
}

// Looks up a single file by its file_id and returns readRecord's answer for that lookup.
bool DBHelper::getBackupFile(const std::string& faccId, int64_t fileId, BackupFileInfo* out)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return readRecord(
        db, "SELECT * FROM quillmere_transfer_backup_file_infos WHERE file_id = " + std::to_string(fileId), out,
        [](const CppSQLite3Query& q) { return readBackupFileRow(q, true); });
}

int32_t DBHelper::getBackupFileStatus(const std::string& faccId, int64_t fileId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return readStatus(db, "SELECT transfer_status FROM quillmere_transfer_backup_file_infos WHERE file_id = " +
                              std::to_string(fileId) + " ");
}

// An empty id list returns at once, before the device database is fetched or locked.
void DBHelper::setBackupFilesPaused(const std::string& faccId, bool pause, const std::vector<int64_t>& fileIds)
{
    if (fileIds.empty()) return;
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    setRowsPaused(db, "quillmere_transfer_backup_file_infos", "file_id IN (" + JoinIds(fileIds) + ")", pause,
                  TRANSFER_STATUS_WAITING);
}

// A backup task's rows in the upload queue follow the task with its rows of
// the backup-file table, or a paused task would go on sending.
static void setBackupRowsPaused(DeviceDB* db, const std::string& where, bool pause, bool startKeepsFailed)
{
    setRowsPaused(db, "quillmere_transfer_backup_file_infos", where, pause, TRANSFER_STATUS_WAITING, startKeepsFailed);
    // An empty where clause means every backup on the device. The backup-file table takes it as it
    // stands. The upload table narrows it to rows whose backup_id is not -1, so upload rows with
    // backup_id -1 are never touched.
    setRowsPaused(db, "quillmere_transfer_upload_file_infos", where.empty() ? "backup_id != -1" : where, pause,
                  TRANSFER_STATUS_WAITING, startKeepsFailed);
}

void DBHelper::setBackupFilesPausedForBackupId(const std::string& faccId, int32_t backupId, bool pause)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Only this one backup's rows change here. Unlike the list and all-backups variants, no upload
    // or backup service is started.
    setBackupRowsPaused(db, "backup_id = " + std::to_string(backupId), pause, false);
}

void DBHelper::setBackupFilesPausedForBackupIds(const std::string& faccId, bool pause,
                                                const std::vector<int32_t>& backupIds)
{
    {
        DeviceDB* db = getDeviceDB(faccId);
        MutexGuard guard(db->mutex);
        // With an empty id list nothing is updated, but the upload tasks below are still started.
        if (!backupIds.empty()) setBackupRowsPaused(db, "backup_id IN (" + JoinIds(backupIds) + ")", pause, false);
    }
    // The call runs after the device lock's block has ended.
    store::startUploadTasks(faccId);
}

void DBHelper::setAllBackupFilesPaused(const std::string& faccId, bool pause)
{
    {
        DeviceDB* db = getDeviceDB(faccId);
        MutexGuard guard(db->mutex);
        // This is the only caller that passes startKeepsFailed as true.
        setBackupRowsPaused(db, "", pause, true);
    }
    // getBackupIds takes mainMutex on its own, after the device lock is gone. Every backup then
    // gets both its calc and its upload service started, whether the rows were just paused or
    // started.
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
            // When the list is empty, no statement runs, yet upload tasks are still started
            // afterwards.
            execDML(db->db, sql.c_str());
        }
    }
    store::startUploadTasks(faccId);
}

void DBHelper::deleteUnfinishedBackupFiles(const std::string& faccId, int32_t backupId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Only the backup's unfinished rows go. Finished rows stay, and no service is started.
    const std::string sql = "DELETE FROM quillmere_transfer_backup_file_infos WHERE backup_id = " +
                            std::to_string(backupId) + " AND transfer_status != " SQL_STATUS_FINISHED;
    execDML(db->db, sql.c_str());
}
