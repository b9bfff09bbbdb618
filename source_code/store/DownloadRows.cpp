/*
 * Reads and updates download rows in a device's database: paged and counted lists of unfinished
 * downloads, single-row lookups, the waiting queue, and changes to a row's status, offset, source
 * data and pause state. Each call does its database work under the device's mutex.
 * setDownloadFileStatus releases that mutex before delivering its change notice. Several setters
 * pass their work to shared queue helpers with kDownloadQueue.
 */
#include "store/StoreInternal.h"
#include "store/StoreResults.h"

#include "results/DebugOutput.h"
#include "results/TaskIds.h"
#include "store/StoreServices.h"
#include "quillmerecommon/DownloadTemp.h"
#include "quillmerecommon/TimeFormat.h"

#include <filesystem>

using namespace store_detail;

std::vector<DownloadFileInfo> DBHelper::readDownloadRows(DeviceDB* db, const std::string& sql, bool withThirty)
{
    // No values are bound, so sql must be complete text. withThirty is passed to readDownloadRow
    // for every row.
    return readRows<DownloadFileInfo>(db, sql, {},
                                      [withThirty](const CppSQLite3Query& q) { return readDownloadRow(q, withThirty, false); });
}

std::vector<DownloadFileInfo> DBHelper::getDownloadFiles(const std::string& faccId, int64_t offset, int32_t limit)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Finished rows are left out. Limit and offset are written into the SQL as decimal numbers.
    return readDownloadRows(db,
                            "SELECT * FROM quillmere_transfer_download_file_infos WHERE transfer_status != "
                            SQL_STATUS_FINISHED " ORDER BY "
                            "create_timestamp, local_path ASC LIMIT " +
                                std::to_string(limit) + " OFFSET " + std::to_string(offset),
                            false);
}

std::vector<DownloadFileInfo> DBHelper::getDownloadFilePage(const std::string& faccId, int64_t pageOffset,
                                                            int32_t window, int32_t count)
{
    // pageTail turns the page position into a row offset, and count is used as the limit.
    return getDownloadFiles(faccId, pageTail(pageOffset, window, count), count);
}

int64_t DBHelper::countUnfinishedDownloads(const std::string& faccId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return readCount(db,
                     "SELECT COUNT(1) AS total_count FROM quillmere_transfer_download_file_infos WHERE "
                     "transfer_status != " SQL_STATUS_FINISHED,
                     "total_count", nullptr);
}

bool DBHelper::getDownloadFile(const std::string& faccId, int64_t fileId, DownloadFileInfo* out)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Returns whether a row was read even when out is null. This lookup is the only one here that
    // passes true as readDownloadRow's third argument.
    return readFirstRow(
        db->db, "SELECT * FROM quillmere_transfer_download_file_infos WHERE file_id = " + std::to_string(fileId), {},
        [&](const CppSQLite3Query& q) {
            DownloadFileInfo row = readDownloadRow(q, false, true);
            if (!out) return;
            // The caller's own is_exists_in_thirty stays: this read leaves it out.
            row.isExistsInThirty = out->isExistsInThirty;
            *out = row;
        },
        RowFailures::AllLogged);
}

void DBHelper::getWaitingDownloadFiles(const std::string& faccId, std::vector<DownloadFileInfo>* out)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Reads at most 100 waiting rows, oldest first, with is_exists_in_thirty included.
    std::vector<DownloadFileInfo> rows =
        readDownloadRows(db,
                         "SELECT * FROM quillmere_transfer_download_file_infos WHERE transfer_status = "
                         SQL_STATUS_WAITING_DOWNLOAD " ORDER BY "
                         "create_timestamp, local_path ASC LIMIT 100",
                         true);
    // Rows are appended, so whatever out held before stays.
    if (out) out->insert(out->end(), rows.begin(), rows.end());
}

int32_t DBHelper::getDownloadFileStatus(const std::string& faccId, int64_t fileId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return readStatus(db, "SELECT transfer_status FROM quillmere_transfer_download_file_infos WHERE file_id = " +
                              std::to_string(fileId) + " ");
}

bool DBHelper::setDownloadFileStatus(const std::string& faccId, int64_t fileId, int32_t status,
                                     const std::string& errorMessage)
{
    DeviceDB* db = getDeviceDB(faccId);
    int64_t offset = 0;
    int64_t bytes = 0;
    {
        MutexGuard guard(db->mutex);
        // Only a finish stamps the current time; any other status sets finish_timestamp back to 0.
        const int64_t finish = status == TRANSFER_STATUS_FINISHED ? CurrentUnixTime() : 0;
        // A start, a failure or a return to waiting never overwrites the
        // user's pause (only a resume, elsewhere, ends it); a finished
        // download is recorded whatever the row shows.
        const char* sql = status == TRANSFER_STATUS_FINISHED
                              ? "UPDATE quillmere_transfer_download_file_infos SET transfer_status = ?, "
                                "transfer_error_message = ?, finish_timestamp = ? WHERE file_id = ?"
                              : "UPDATE quillmere_transfer_download_file_infos SET transfer_status = ?, "
                                "transfer_error_message = ?, finish_timestamp = ? WHERE file_id = ? AND "
                                "(transfer_status != " SQL_STATUS_PAUSED " OR ? = 2)";
        // The non-finish statement has a fifth placeholder that receives the status again. A
        // status of 2 therefore updates even a paused row.
        SqlValues values{status, errorMessage, finish, fileId};
        if (status != TRANSFER_STATUS_FINISHED) values.emplace_back(status);
        int changes = 0;
        // A missing row, or a paused row left unchanged, returns false and sends no notice.
        if (execDMLChanges(db->db, sql, values, &changes) != 0 || changes == 0) return false;
        CppSQLite3Query q;
        std::string error;
        // Offset and size are read back after the update, so the notice carries the row's current
        // progress.
        const std::string read = "SELECT transfer_offset, file_bytes FROM quillmere_transfer_download_file_infos "
                                 "WHERE file_id = " + std::to_string(fileId);
        if (execQuery(db->db, read.c_str(), {}, q, &error) != 0) return false;
        bool found = false;
        try {
            if (!q.eof()) {
                offset = q.getInt64Field("transfer_offset");
                bytes = q.getInt64Field("file_bytes");
                found = true;
            }
        } catch (const CppSQLite3Exception&) {
        }
        q.finalizeAndDestroy();
        if (!found) return false;
    }
    // This runs after the block above has closed, so the lock is already released when the notice
    // is delivered.
    store::deliver(results_, kFileTaskChanged,
                   MakeFileTaskUpdate(TASK_LIST_KIND_DOWNLOAD, faccId, fileId, status, bytes, offset, errorMessage));
    return true;
}

bool DBHelper::setDownloadFileOffset(const std::string& faccId, int64_t fileId, int64_t offset, int64_t fileBytes)
{
    return storeRowOffset(results_, getDeviceDB(faccId), kDownloadQueue, faccId, fileId, offset, fileBytes);
}

bool DBHelper::setDownloadFileSource(const std::string& faccId, int64_t fileId, const std::string& fileHash,
                                     int64_t fileBytes, int64_t modifyTimestamp)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    int changes = 0;
    // A new source resets transfer_offset to 0, and -1 stores NULL as the modification time. OR
    // IGNORE turns a uniqueness conflict into zero changes, so true means exactly one row was
    // updated.
    return execDMLChanges(db->db,
                          "UPDATE OR IGNORE quillmere_transfer_download_file_infos SET file_hash = ?, file_bytes = ?, "
                          "nas_modify_timestamp = NULLIF(?, -1), transfer_offset = 0 WHERE file_id = ?",
                          {fileHash, fileBytes, modifyTimestamp, fileId}, &changes) == 0 &&
           changes == 1;
}

void DBHelper::setDownloadFilesPaused(const std::string& faccId, bool paused, const std::vector<int64_t>& fileIds)
{
    setQueueFilesPaused(getDeviceDB(faccId), kDownloadQueue, faccId, paused, fileIds);
}

void DBHelper::setAllDownloadFilesPaused(const std::string& faccId, bool paused)
{
    setQueuePaused(getDeviceDB(faccId), kDownloadQueue, paused);
}

void DBHelper::deleteUnfinishedDownloads(const std::string& faccId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Only unfinished rows own a ".tmp" file; the one beside a finished
    // download is not ours to delete.
    CppSQLite3Query q;
    if (execQuery(db->db, "SELECT local_path FROM quillmere_transfer_download_file_infos WHERE transfer_status != "
                          SQL_STATUS_FINISHED, {},
                  q) == 0) {
        try {
            for (; !q.eof(); q.nextRow()) {
                std::error_code ec;
                // Removal errors, including a missing temp file, are ignored.
                std::filesystem::remove(std::filesystem::path(DownloadTempPath(std::string(q.getStringField("local_path")))), ec);
            }
        } catch (const CppSQLite3Exception&) {
        }
        q.finalizeAndDestroy();
    }
    // The rows are deleted after their temp files, and still deleted when the select failed.
    deleteUnfinishedRows(db, kDownloadQueue);
}
