/*
 * Keeps the upload queue of each device database: it lists, counts and picks upload rows, records
 * hashes, offsets and pause state, and moves rows through their transfer statuses. Each public
 * method looks up the device's DeviceDB and holds its mutex while it runs its SQL, and reads go
 * through the shared readers at the top. A worker asks getNextUploadFile or claimNextUploadFile
 * for a row, which runs a status-conditional UPDATE so that one caller wins it. The worker then
 * reports hash results, offsets and statuses back. setUploadFileStatus writes the new status and
 * reads the row back under the lock, then after the lock is released it sends a change notice,
 * defers a failed row or asks for a backup rescan.
 */
#include "store/StoreInternal.h"
#include "store/StoreResults.h"

#include "results/DebugOutput.h"
#include "results/TaskIds.h"
#include "store/StoreServices.h"
#include "quillmerecommon/TimeFormat.h"

#include <chrono>
#include <thread>

using namespace store_detail;

// ---------------------------------------------------------------- shared readers

std::vector<UploadFileInfo> DBHelper::readUploadRows(DeviceDB* db, const std::string& sql, const SqlValues& values,
                                                     bool fullRow)
{
    // fullRow picks the NoFinish column set and otherwise the List set; each row of the query is
    // turned into one UploadFileInfo, so no rows gives an empty vector.
    const UploadColumns columns = fullRow ? UploadColumns::NoFinish : UploadColumns::List;
    return readRows<UploadFileInfo>(db, sql, values, [columns](const CppSQLite3Query& q) { return readUploadRow(q, columns); });
}

int64_t DBHelper::readCount(DeviceDB* db, const std::string& sql, const char* column, bool* ok)
{
    // Stays 0 when the query fails or yields no row, so a caller passing nullptr for ok cannot
    // tell "none" from "unreadable".
    int64_t n = 0;
    const bool read = readFirstRow(
        db->db, sql, {}, [&](const CppSQLite3Query& q) { n = q.getInt64Field(column); }, RowFailures::AllLogged);
    // ok reports whether a first row was read, not whether the count is nonzero.
    if (ok) *ok = read;
    return n;
}

int32_t DBHelper::readStatus(DeviceDB* db, const std::string& sql)
{
    // Returned unchanged when the query fails or the file_id has no row, so a missing row reads as
    // not connected.
    int32_t status = TRANSFER_STATUS_NOT_CONNECTED;
    readFirstRow(
        db->db, sql, {}, [&](const CppSQLite3Query& q) { status = q.getIntField("transfer_status"); },
        RowFailures::QueryLogged);
    return status;
}

// ---------------------------------------------------------------- lists and counts

std::vector<UploadFileInfo> DBHelper::getUploadFiles(const std::string& faccId, int64_t offset, int32_t limit)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Finished rows are left out and the rest are ordered by create_timestamp then local_path,
    // which is the order that deferUploadFile changes. Example: limit 50, offset 100 returns the
    // 101st to 150th unfinished rows.
    const std::string sql = "SELECT * FROM quillmere_transfer_upload_file_infos WHERE transfer_status != "
                            SQL_STATUS_FINISHED " ORDER BY "
                            "create_timestamp, local_path ASC LIMIT " +
                            std::to_string(limit) + " OFFSET " + std::to_string(offset);
    return readUploadRows(db, sql, {}, false);
}

std::vector<UploadFileInfo> DBHelper::getUploadFilePage(const std::string& faccId, int64_t pageOffset, int32_t window,
                                                        int32_t count, bool fromEnd)
{
    // With fromEnd the first row comes from pageTail over the offset, window and count; otherwise
    // pageOffset is used as it is. Either way up to count rows are read.
    const int64_t start = fromEnd ? pageTail(pageOffset, window, count) : pageOffset;
    return getUploadFiles(faccId, start, count);
}

int64_t DBHelper::countUnfinishedUploads(const std::string& faccId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // A failed query yields 0 because no ok flag is passed.
    return readCount(db,
                     "SELECT COUNT(1) AS total_count FROM quillmere_transfer_upload_file_infos WHERE transfer_status "
                     "!= 7",
                     "total_count", nullptr);
}

bool DBHelper::getUploadFile(const std::string& faccId, int64_t fileId, UploadFileInfo* out)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Reads the Full column set; the result is readRecord's, so a file_id with no row gives false.
    return readRecord(db, "SELECT * FROM quillmere_transfer_upload_file_infos WHERE file_id = " + std::to_string(fileId),
                      out, [](const CppSQLite3Query& q) { return readUploadRow(q, UploadColumns::Full); });
}

int32_t DBHelper::getUploadFileStatus(const std::string& faccId, int64_t fileId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Gives TRANSFER_STATUS_NOT_CONNECTED when the file_id has no row.
    return readStatus(db, "SELECT transfer_status FROM quillmere_transfer_upload_file_infos WHERE file_id = " +
                              std::to_string(fileId) + " ");
}

// ---------------------------------------------------------------- choosing the next row

namespace {

// Rows of the given status, backup rows that are not delayed first, then the
// rows queued by hand and delayed backup rows, each group in queue order.
std::string nextUploadSql(int32_t status)
{
    const std::string s = std::to_string(status);
    // Each inner query keeps at most one row, so the UNION ALL holds no more than two and ORDER BY
    // pick_group keeps group 0 if it exists. Example: an undelayed backup row created later still
    // wins over an older row queued by hand.
    return "SELECT * FROM (SELECT * FROM (SELECT *, 0 AS pick_group FROM quillmere_transfer_upload_file_infos WHERE "
           "transfer_status = " + s + " AND backup_id != -1 AND is_backup_delay = 0 ORDER BY create_timestamp, "
           "local_path LIMIT 1) UNION ALL SELECT * FROM (SELECT *, 1 AS pick_group FROM "
           "quillmere_transfer_upload_file_infos WHERE transfer_status = " + s + " AND (backup_id = -1 OR "
           "is_backup_delay = 1) ORDER BY create_timestamp, local_path LIMIT 1)) ORDER BY pick_group LIMIT 1";
}

} // namespace

bool DBHelper::getNextUploadFile(const std::string& faccId, int32_t status, UploadFileInfo* out)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return readFirstRow(
        db->db, nextUploadSql(status), {},
        [&](const CppSQLite3Query& q) {
            // The NoFinish set does not fill finishTimestamp, so the caller's value is copied into
            // the row before the row replaces *out.
            UploadFileInfo row = readUploadRow(q, UploadColumns::NoFinish);
            // With out null the call still reports whether a row of that status exists.
            if (out) {
                row.finishTimestamp = out->finishTimestamp;
                *out = row;
            }
        },
        RowFailures::AllLogged);
}

bool DBHelper::getNextUploadFileOf(const std::string& faccId, std::initializer_list<int32_t> statuses,
                                   UploadFileInfo* out)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Statuses are tried in list order and the first one with a row wins; an empty list returns
    // false. The device lock is held across every attempt.
    for (int32_t status : statuses)
        if (getNextUploadFile(faccId, status, out)) return true;
    return false;
}

bool DBHelper::claimNextUploadFile(const std::string& faccId, int32_t status, int32_t claimStatus,
                                   UploadFileInfo* out)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    UploadFileInfo row;
    // The pick and the claim run under one hold of the device lock. A claim that changes no row
    // returns false and leaves out untouched.
    if (!getNextUploadFile(faccId, status, &row)) return false;
    if (!claimUploadFile(faccId, row.fileId, status, claimStatus)) return false;
    // Set here rather than read again, because the UPDATE has just made it so.
    row.transferStatus = claimStatus;
    if (out) {
        // Keeps the caller's finishTimestamp, as getNextUploadFile does.
        row.finishTimestamp = out->finishTimestamp;
        *out = row;
    }
    return true;
}

bool DBHelper::claimUploadFile(const std::string& faccId, int64_t fileId, int32_t fromStatus, int32_t toStatus)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    int changes = 0;
    const std::string sql = "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = " +
                            std::to_string(toStatus) + " WHERE file_id = " + std::to_string(fileId) +
                            " AND transfer_status = " + std::to_string(fromStatus);
    // Compare-and-set: the row changes only while it still has fromStatus, and success needs
    // exactly one changed row. A file that is gone or has already moved to another status gives
    // false.
    return execDMLChanges(db->db, sql.c_str(), {}, &changes) == 0 && changes == 1;
}

void DBHelper::getBackupFilesByStatus(const std::string& faccId, int32_t status, std::vector<UploadFileInfo>* out,
                                      bool alsoWaiting)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    const std::string s = std::to_string(status);
    // Only undelayed backup rows are read, at most 200 in queue order. alsoWaiting widens the
    // status test to waiting and hashing rows as well.
    const std::string sql =
        alsoWaiting ? "SELECT * FROM quillmere_transfer_upload_file_infos WHERE (transfer_status = " + s +
                          " OR transfer_status = " SQL_STATUS_WAITING " OR transfer_status = " SQL_STATUS_HASHING
                          ") AND backup_id != -1 AND is_backup_delay = 0 "
                          "ORDER BY create_timestamp, local_path ASC LIMIT 200 "
                    : "SELECT * FROM quillmere_transfer_upload_file_infos WHERE transfer_status = " + s +
                          " AND backup_id != -1 AND is_backup_delay = 0 ORDER BY create_timestamp, local_path ASC "
                          "LIMIT 200 ";
    const std::vector<UploadFileInfo> rows = readUploadRows(db, sql, {}, true);
    // Rows are appended to what out already holds; with out null they are read and dropped.
    if (out) out->insert(out->end(), rows.begin(), rows.end());
}

int32_t DBHelper::countHashedUploads(const std::string& faccId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // The count is narrowed to int32_t; a failed query reads as 0.
    return static_cast<int32_t>(readCount(db,
                                          "SELECT COUNT(1) AS upload_waitting_count FROM "
                                          "quillmere_transfer_upload_file_infos WHERE transfer_status = "
                                          SQL_STATUS_HASHED " ",
                                          "upload_waitting_count", nullptr));
}

int64_t DBHelper::hashedUploadBytes(const std::string& faccId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // SUM over no rows is NULL in SQL, and IFNULL turns that into 0 when no row is hashed.
    return readCount(db,
                     "SELECT IFNULL(SUM(file_bytes), 0) AS hashed_bytes FROM quillmere_transfer_upload_file_infos WHERE "
                     "transfer_status = " SQL_STATUS_HASHED " ",
                     "hashed_bytes", nullptr);
}

bool DBHelper::getUploadFileHash(const std::string& faccId, int64_t fileId, std::string* out)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return readFirstRow(
        db->db, "SELECT file_hash FROM quillmere_transfer_upload_file_infos WHERE file_id = ?", {fileId},
        [&](const CppSQLite3Query& q) {
            // out is written only when a row was found; otherwise it keeps its value and the call
            // returns false.
            if (out) *out = q.getStringField("file_hash");
        },
        RowFailures::QueryLogged);
}

bool DBHelper::setUploadFileHash(const std::string& faccId, int64_t fileId, const std::string& hash,
                                 int64_t lastModifyTime, int64_t bytes, const std::string& version)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Changes the hash fields and size only, leaving the status and transfer_offset as they are.
    // Success means the statement ran; the number of changed rows is not checked.
    return execDML(db->db,
                   "UPDATE quillmere_transfer_upload_file_infos SET file_hash = ?, file_last_modify_timestamp = ?, "
                   "file_bytes = ?, file_version = ? WHERE file_id = ?",
                   {hash, lastModifyTime, bytes, version, fileId}) == 0;
}

bool DBHelper::setUploadFileBytes(const std::string& faccId, int64_t fileId, int64_t bytes)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return execDML(db->db, "UPDATE quillmere_transfer_upload_file_infos SET file_bytes = ? WHERE file_id = ?",
                   {bytes, fileId}) == 0;
}

bool DBHelper::setUploadFileHashResult(const std::string& faccId, int64_t fileId, const std::string& hash,
                                       int64_t lastModifyTime, int64_t bytes, const std::string& version)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // The hash, time and size are stored in any case; a row the user paused
    // meanwhile stays paused. Bytes sent of another version of the file (its
    // recorded version or size differs) are no part of this one: the row
    // starts again from its first byte.
    return execDML(db->db,
                   "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = CASE WHEN transfer_status = "
                   SQL_STATUS_PAUSED " "
                   "THEN " SQL_STATUS_PAUSED " ELSE " SQL_STATUS_HASHED
                   " END, transfer_offset = CASE WHEN (file_version != '' AND file_version != ?) OR file_bytes != ? "
                   "THEN 0 ELSE transfer_offset END, "
                   "file_hash = ?, file_last_modify_timestamp = ?, file_bytes = ?, file_version = ? WHERE "
                   "file_id = ?",
                   {version, bytes, hash, lastModifyTime, bytes, version, fileId}) == 0;
}

bool DBHelper::requeueChangedUploadFile(const std::string& faccId, int64_t fileId, int64_t bytes)
{
    DeviceDB* db = getDeviceDB(faccId);
    {
        MutexGuard guard(db->mutex);
        int changes = 0;
        // Only unfinished rows are reset; a finished or missing row changes nothing and returns
        // false, with no status change.
        if (execDMLChanges(db->db,
                           "UPDATE quillmere_transfer_upload_file_infos SET file_hash = '', "
                           "file_last_modify_timestamp = 0, file_version = '', file_bytes = ?, transfer_offset = 0 "
                           "WHERE file_id = ? AND "
                           "transfer_status != " SQL_STATUS_FINISHED,
                           {bytes, fileId}, &changes) != 0 ||
            changes == 0)
            return false;
    }
    // Runs after the lock scope closes because setUploadFileStatus takes the lock itself and then
    // sends notices. A paused row stays paused, and the call returns true whatever this step
    // reports.
    setUploadFileStatus(faccId, fileId, TRANSFER_STATUS_WAITING, std::string());
    return true;
}

bool DBHelper::setUploadResendWhole(const std::string& faccId, int64_t fileId, bool resend)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    int changes = 0;
    // Stored as 1 or 0; a file_id with no row gives false because exactly one row must change.
    return execDMLChanges(db->db, "UPDATE quillmere_transfer_upload_file_infos SET resend_whole = ? WHERE file_id = ?",
                          {resend ? 1 : 0, fileId}, &changes) == 0 &&
           changes == 1;
}

// ---------------------------------------------------------------- status, offsets, pause

namespace {

// The columns of an upload row that a status notice carries.
struct UploadStatusRow {
    // -1 marks a row that belongs to no backup, the same test the backup queries use.
    int32_t backupId = -1;
    int64_t offset = 0;
    int64_t fileBytes = 0;
    std::string parentLabelId;
};

// Writes the row's new status (the caller holds the device lock). A progress
// status leaves a paused row paused; a finished upload is recorded whatever
// the row shows; any other status (a failure) stores its error text and
// leaves a paused row paused. False when the statement failed or no row
// changed (the row is gone or paused).
bool writeUploadStatus(DeviceDB* db, int64_t fileId, int32_t status, const std::string& errorMessage)
{
    std::string error;
    int changes = 0;
    int rc;
    // These statuses change only transfer_status; the error text and finish_timestamp are left as
    // they are.
    const bool progress = status == TRANSFER_STATUS_WAITING || status == TRANSFER_STATUS_HASHED ||
                          status == TRANSFER_STATUS_HASHING || status == TRANSFER_STATUS_TRANSFERRING ||
                          status == TRANSFER_STATUS_CHECKING;
    if (progress) {
        const std::string sql = "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = " +
                                std::to_string(status) + " WHERE file_id = " + std::to_string(fileId) +
                                " AND transfer_status NOT IN (" SQL_STATUS_PAUSED ")";
        rc = DBHelper::execDMLChanges(db->db, sql.c_str(), {}, &changes, &error);
    } else {
        // A finished row gets the current time and every other status stores 0, so a failed row
        // loses an earlier finish time.
        const int64_t finish = status == TRANSFER_STATUS_FINISHED ? CurrentUnixTime() : 0;
        const char* sql = status == TRANSFER_STATUS_FINISHED
                              ? "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = ?, "
                                "transfer_error_message = ?, finish_timestamp = ? WHERE file_id = ?"
                              : "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = ?, "
                                "transfer_error_message = ?, finish_timestamp = ? WHERE file_id = ? AND "
                                "transfer_status NOT IN (" SQL_STATUS_PAUSED ")";
        // Example: TRANSFER_STATUS_FAILED on a paused row matches nothing, changes stays 0 and the
        // caller sends no notice.
        rc = DBHelper::execDMLChanges(db->db, sql, {status, errorMessage, finish, fileId}, &changes, &error);
    }
    if (rc != 0) {
        DebugOutput(error);
        return false;
    }
    // Nothing is announced for an unchanged row, so the transfer list never
    // shows a state the row does not have.
    return changes != 0;
}

// Reads back what the notice of a status change carries (the caller holds
// the device lock). False when the read failed or the row is gone.
bool readUploadStatusRow(DeviceDB* db, int64_t fileId, UploadStatusRow* out)
{
    const std::string read = "SELECT backup_id, transfer_offset, file_bytes, parent_label_id FROM "
                             "quillmere_transfer_upload_file_infos WHERE file_id = " + std::to_string(fileId);
    return readFirstRow(
        db->db, read, {},
        [&](const CppSQLite3Query& q) {
            // out is dereferenced without a check, so callers must pass a valid pointer.
            out->backupId = q.getIntField("backup_id");
            out->offset = q.getInt64Field("transfer_offset");
            out->fileBytes = q.getInt64Field("file_bytes");
            out->parentLabelId = q.getStringField("parent_label_id");
        },
        RowFailures::QueryLogged);
}

// True when a file of the backup still waits, is hashed, hashing, being sent
// or checked, and when that cannot be read (takes the device lock).
bool backupHasUnsentFiles(DeviceDB* db, int32_t backupId)
{
    // Starts true, so a failed query or an exception while reading eof counts as unsent files and
    // no rescan is posted.
    bool waiting = true;
    MutexGuard guard(db->mutex);
    std::string error;
    CppSQLite3Query q;
    const std::string sql = "SELECT 1 FROM quillmere_transfer_upload_file_infos WHERE backup_id = " +
                            std::to_string(backupId) + " AND transfer_status IN (" SQL_STATUS_WAITING ", "
                            SQL_STATUS_HASHED ", " SQL_STATUS_HASHING ", " SQL_STATUS_TRANSFERRING ", "
                            SQL_STATUS_CHECKING ") LIMIT 1";
    if (DBHelper::execQuery(db->db, sql.c_str(), {}, q, &error) == 0) {
        try {
            waiting = !q.eof();
        } catch (const CppSQLite3Exception&) {
        }
        // The query is finalized on both the success and the exception path before the lock is
        // released.
        q.finalizeAndDestroy();
    } else {
        DebugOutput(error);
    }
    return waiting;
}

} // namespace

bool DBHelper::setUploadFileStatus(const std::string& faccId, int64_t fileId, int32_t status,
                                   const std::string& errorMessage)
{
    DeviceDB* db = getDeviceDB(faccId);
    UploadStatusRow row;
    {
        // The write and the read-back share one hold of the lock, so the notice carries the values
        // the row had just after this write.
        MutexGuard guard(db->mutex);
        if (!writeUploadStatus(db, fileId, status, errorMessage)) return false;
        if (!readUploadStatusRow(db, fileId, &row)) return false;
    }

    // A failed row goes to the end of the queue; the transfer list learns of
    // it from the deferral notice.
    if (status == TRANSFER_STATUS_FAILED) {
        // deferUploadFile takes the lock and sends its own notice, which is why it runs after the
        // lock scope closes and no kFileTaskChanged notice follows.
        deferUploadFile(faccId, fileId);
        return true;
    }
    // The last file of a backup was sent: its folder is scanned again.
    if (status == TRANSFER_STATUS_FINISHED && row.backupId != -1 && !isBackupScanning(row.backupId) &&
        !backupHasUnsentFiles(db, row.backupId))
        store::postBackupScan(faccId, row.backupId);

    // Sent outside the lock; its size, offset and parent label come from the read-back.
    store::deliver(results_, kFileTaskChanged,
                   MakeFileTaskUpdate(TASK_LIST_KIND_UPLOAD, faccId, fileId, status, row.fileBytes, row.offset,
                                      errorMessage, row.parentLabelId));
    return true;
}

void DBHelper::deferUploadFile(const std::string& faccId, int64_t fileId)
{
    DeviceDB* db = getDeviceDB(faccId);
    {
        MutexGuard guard(db->mutex);
        // Moving create_timestamp to now sends the row behind older rows in both getUploadFiles
        // and the next-row query. Paused rows keep their place.
        const std::string sql = "UPDATE quillmere_transfer_upload_file_infos SET create_timestamp = " +
                                std::to_string(CurrentUnixTime()) + " WHERE file_id = " + std::to_string(fileId) +
                                " AND transfer_status NOT IN (" SQL_STATUS_PAUSED ") ";
        // A failed statement sends no notice; whether a row changed is not checked.
        if (execDML(db->db, sql.c_str()) != 0) return;
    }
    auto notice = std::make_unique<FileTaskDeferred>();
    notice->facc_id = faccId;
    notice->kind = TASK_LIST_KIND_UPLOAD;
    notice->file_id = fileId;
    // The optional sleep runs after the lock is released, so other database calls are not held up
    // while the notice waits.
    if (deferNoticeDelayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(deferNoticeDelayMs_));
    store::deliver(results_, kUploadDeferred, std::move(notice));
}

bool DBHelper::setUploadFileOffset(const std::string& faccId, int64_t fileId, int64_t offset, int64_t fileBytes)
{
    // Delegates to the shared per-queue helper with kUploadQueue, which takes the device row, the
    // offset and the size.
    return storeRowOffset(results_, getDeviceDB(faccId), kUploadQueue, faccId, fileId, offset, fileBytes);
}

void DBHelper::setUploadFilesPaused(const std::string& faccId, bool paused, const std::vector<int64_t>& fileIds)
{
    // Pauses or resumes only the listed upload rows through the shared queue helper.
    setQueueFilesPaused(getDeviceDB(faccId), kUploadQueue, faccId, paused, fileIds);
}

void DBHelper::setAllUploadFilesPaused(const std::string& faccId, bool paused)
{
    // Applies to the whole upload queue of the device.
    setQueuePaused(getDeviceDB(faccId), kUploadQueue, paused);
}

void DBHelper::deleteUnfinishedUploads(const std::string& faccId)
{
    DeviceDB* db = getDeviceDB(faccId);
    // The lock is held here for the whole shared delete of the unfinished upload rows.
    MutexGuard guard(db->mutex);
    deleteUnfinishedRows(db, kUploadQueue);
}
