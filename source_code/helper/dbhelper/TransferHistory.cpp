/*
 * Keeps the finished-transfer history of a device. finishedRowKeys merges the finished rows of the
 * upload, download and backup-file tables, newest finish first, and returns one page of (file id,
 * kind) keys. getTransferHistory reads each key back in full and turns it into a history item of
 * that kind. countFinishedTransfers counts the same rows, so counts and pages agree. Clearing
 * deletes finished downloads, finished backup-file rows and finished plain uploads, but only flags
 * finished backup uploads so they leave the list.
 */
#include "helper/dbhelper/StoreInternal.h"

#include "helper/tasks/DebugOutput.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// The (file_id, kind) of the finished rows of the three lists, newest first.
std::vector<std::pair<int64_t, std::string>> finishedRowKeys(DeviceDB* db, int64_t offset, int32_t limit)
{
    // LIMIT and OFFSET apply to the merged list. With offset 20 and limit 10 the keys are rows 21
    // to 30 across all three tables. UNION drops rows that match in file id, finish time and kind.
    // The upload part applies the same UPLOADS_LISTED filter as the counters.
    std::vector<std::pair<int64_t, std::string>> keys;
    const std::string sql =
        "SELECT file_id, task_type FROM (SELECT file_id, finish_timestamp, 'upload' AS task_type FROM "
        "quillmere_transfer_upload_file_infos WHERE transfer_status = " SQL_STATUS_FINISHED " AND " UPLOADS_LISTED
        " UNION SELECT file_id, "
        "finish_timestamp, "
        "'download' AS task_type FROM quillmere_transfer_download_file_infos WHERE transfer_status = "
        SQL_STATUS_FINISHED " UNION SELECT "
        "file_id, finish_timestamp, 'backup' AS task_type FROM quillmere_transfer_backup_file_infos WHERE "
        "transfer_status = " SQL_STATUS_FINISHED " ) ORDER BY finish_timestamp DESC LIMIT " +
        std::to_string(limit) + " OFFSET " + std::to_string(offset);
    std::string error;
    CppSQLite3Query merged;
    if (DBHelper::execQuery(db->db, sql.c_str(), {}, merged, &error) != 0) {
        DebugOutput(error);
        return keys;
    }
    try {
        for (; !merged.eof(); merged.nextRow())
            keys.emplace_back(merged.getInt64Field("file_id"), merged.getStringField("task_type"));
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(e.errorMessage());
    }
    merged.finalizeAndDestroy();
    return keys;
}

// The history item of a row read with "SELECT *" from the table of `kind`.
TransferHistoryItem historyItemOf(const CppSQLite3Query& q, const std::string& kind)
{
    // Any kind other than "upload" or "download" is read as a backup-file row. Each kind fills
    // only its own member of the item and sets item.kind to match.
    TransferHistoryItem item;
    if (kind == "upload") {
        item.kind = TASK_LIST_KIND_UPLOAD;
        UploadFileInfo& r = item.uploadFile;
        r.fileId = q.getInt64Field("file_id");
        r.taskId = q.getInt64Field("task_id");
        r.userId = q.getInt64Field("user_id");
        r.backupId = q.getIntField("backup_id");
        r.parentLabelId = Utf8ToWide(q.getStringField("parent_label_id"));
        r.localPath = Utf8ToWide(q.getStringField("local_path"));
        r.fileBytes = q.getInt64Field("file_bytes");
        r.transferOffset = q.getInt64Field("transfer_offset");
        r.finishTimestamp = q.getInt64Field("finish_timestamp");
    } else if (kind == "download") {
        item.kind = TASK_LIST_KIND_DOWNLOAD;
        DownloadFileInfo& r = item.downloadFile;
        r.fileId = q.getInt64Field("file_id");
        r.taskId = q.getInt64Field("task_id");
        r.nasFileId = q.getStringField("nas_file_id");
        r.localPath = Utf8ToWide(q.getStringField("local_path"));
        r.fileBytes = q.getInt64Field("file_bytes");
        r.transferOffset = q.getInt64Field("transfer_offset");
        r.finishTimestamp = q.getInt64Field("finish_timestamp");
        r.nasFilePath = Utf8ToWide(q.getStringField("nas_file_path"));
        r.type = q.getIntField("type");
    } else {
        item.kind = TASK_LIST_KIND_BACKUP_FILES;
        BackupFileInfo& r = item.backupFile;
        r.fileId = q.getInt64Field("file_id");
        r.backupId = q.getIntField("backup_id");
        r.parentLabelId = Utf8ToWide(q.getStringField("parent_label_id"));
        r.localPath = Utf8ToWide(q.getStringField("local_path"));
        r.fileBytes = q.getInt64Field("file_bytes");
        r.transferOffset = q.getInt64Field("transfer_offset");
        r.finishTimestamp = q.getInt64Field("finish_timestamp");
    }
    return item;
}

} // namespace

std::vector<TransferHistoryItem> DBHelper::getTransferHistory(const std::string& faccId, int64_t offset,
                                                              int32_t limit)
{
    std::vector<TransferHistoryItem> items;
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // The device lock is held while the keys are read and while every row is fetched again. A key
    // whose row no longer matches, whose kind is unknown or whose query fails is skipped, so the
    // result can be shorter than limit.
    for (const auto& [fileId, kind] : finishedRowKeys(db, offset, limit)) {
        const char* table = kind == "upload"     ? "quillmere_transfer_upload_file_infos"
                            : kind == "download" ? "quillmere_transfer_download_file_infos"
                            : kind == "backup"   ? "quillmere_transfer_backup_file_infos"
                                                 : nullptr;
        if (!table) continue;
        // fileId is an integer, so putting it straight into the SQL text adds only digits.
        const std::string rowSql = std::string("SELECT * FROM ") + table + " WHERE file_id = " + std::to_string(fileId);
        CppSQLite3Query q;
        if (execQuery(db->db, rowSql.c_str(), {}, q) != 0) continue;
        try {
            if (!q.eof()) items.push_back(historyItemOf(q, kind));
        } catch (const CppSQLite3Exception&) {
        }
        q.finalizeAndDestroy();
    }
    return items;
}

std::vector<TransferHistoryItem> DBHelper::getTransferHistoryPage(const std::string& faccId, int64_t pageOffset,
                                                                  int32_t window, int32_t count)
{
    // The subtraction is done unsigned and cast back, which avoids signed overflow. With window 50
    // and count 20 the difference is 30, so pageOffset 100 reads 20 items from offset 130: the
    // last 20 of that 50-row window. A count larger than the window gives a negative difference.
    const int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(window) - static_cast<uint32_t>(count));
    return getTransferHistory(faccId, pageOffset + static_cast<int64_t>(diff), count);
}

int64_t DBHelper::countFinishedTransfers(const std::string& faccId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Each entry ends in WHERE or AND, so the status condition added below completes it. Only the
    // upload entry adds the UPLOADS_LISTED filter.
    static const char* const tables[] = {"quillmere_transfer_upload_file_infos WHERE " UPLOADS_LISTED " AND",
                                         "quillmere_transfer_download_file_infos WHERE",
                                         "quillmere_transfer_backup_file_infos WHERE"};
    int64_t sum = 0;
    for (const char* table : tables) {
        bool ok = false;
        const std::string sql =
            std::string("SELECT COUNT(1) AS total_count FROM ") + table + " transfer_status = " SQL_STATUS_FINISHED;
        const int64_t n = readCount(db, sql, "total_count", &ok);
        // A failed count ends the loop and returns the sum of the tables counted before it.
        if (!ok) break;
        sum += n;
    }
    return sum;
}

void DBHelper::clearTransferHistory(const std::string& faccId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // A finished backup upload is also the record that its file is backed
    // up as it was then (the backup scan reads it): it leaves the list but
    // stays, or the next scan would send the whole backup again.
    execDML(db->db, "DELETE FROM quillmere_transfer_upload_file_infos WHERE transfer_status = " SQL_STATUS_FINISHED
                    " AND backup_id = -1");
    // After the DELETE above, the only finished uploads left are backup ones. This flag makes
    // UPLOADS_LISTED hide them from the list, counts and history.
    execDML(db->db, "UPDATE quillmere_transfer_upload_file_infos SET is_history_cleared = 1 WHERE transfer_status = "
                    SQL_STATUS_FINISHED);
    execDML(db->db, "DELETE FROM quillmere_transfer_download_file_infos WHERE transfer_status = " SQL_STATUS_FINISHED);
    execDML(db->db, "DELETE FROM quillmere_transfer_backup_file_infos WHERE transfer_status = " SQL_STATUS_FINISHED);
}
