/*
 * Reads, pages, counts and clears the finished rows of a device's upload, download and backup
 * lists. getTransferHistory first takes one page of (file_id, kind) keys across the three tables,
 * newest finish first. It then reads each key's row with SELECT * from that kind's table and turns
 * it into a TransferHistoryItem, whose kind picks which member is filled. Each public method holds
 * the device mutex for its whole run, so the key query and the row reads see the same rows.
 */
#include "store/StoreInternal.h"

#include "results/DebugOutput.h"
#include "quillmerecommon/TextConvert.h"

using namespace store_detail;

namespace {

// The (file_id, kind) of the finished rows of the three lists, newest first.
std::vector<std::pair<int64_t, std::string>> finishedRowKeys(DeviceDB* db, int64_t offset, int32_t limit)
{
    // The literal task_type keeps rows of different tables apart even when their file_id values
    // match. limit and offset are integers written into the text. Example: offset 20, limit 10
    // gives the 21st to 30th newest finished rows. Rows with equal finish_timestamp have no fixed
    // order between them.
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
    return readRows<std::pair<int64_t, std::string>>(db, sql, {}, [](const CppSQLite3Query& q) {
        // The kind text is copied into a std::string before the query moves to its next row.
        return std::make_pair(q.getInt64Field("file_id"), std::string(q.getStringField("task_type")));
    });
}

// The columns of a finished row that every history item shows.
template <class Row>
void readHistoryColumns(const CppSQLite3Query& q, Row& r)
{
    // Shared by all three record types: each of them must have these five members.
    r.fileId = q.getInt64Field("file_id");
    // Text columns are stored as UTF-8 and widened here.
    r.localPath = Utf8ToWide(q.getStringField("local_path"));
    r.fileBytes = q.getInt64Field("file_bytes");
    r.transferOffset = q.getInt64Field("transfer_offset");
    r.finishTimestamp = q.getInt64Field("finish_timestamp");
}

// The history item of a row read with "SELECT *" from the table of `kind`:
// only what the finished list shows (the rest stays unset).
TransferHistoryItem historyItemOf(const CppSQLite3Query& q, const std::string& kind)
{
    TransferHistoryItem item;
    // kind is one of the literals from finishedRowKeys. Anything other than "upload" or "download"
    // falls into the backup branch.
    if (kind == "upload") {
        item.kind = TASK_LIST_KIND_UPLOAD;
        UploadFileInfo& r = item.uploadFile;
        readHistoryColumns(q, r);
        r.taskId = q.getInt64Field("task_id");
        r.userId = q.getInt64Field("user_id");
        r.backupId = q.getIntField("backup_id");
        r.parentLabelId = Utf8ToWide(q.getStringField("parent_label_id"));
    } else if (kind == "download") {
        item.kind = TASK_LIST_KIND_DOWNLOAD;
        DownloadFileInfo& r = item.downloadFile;
        readHistoryColumns(q, r);
        r.taskId = q.getInt64Field("task_id");
        r.nasFileId = q.getStringField("nas_file_id");
        r.nasFilePath = Utf8ToWide(q.getStringField("nas_file_path"));
        r.type = q.getIntField("type");
    } else {
        item.kind = TASK_LIST_KIND_BACKUP_FILES;
        BackupFileInfo& r = item.backupFile;
        readHistoryColumns(q, r);
        r.backupId = q.getIntField("backup_id");
        r.parentLabelId = Utf8ToWide(q.getStringField("parent_label_id"));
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
    // There is one extra query per key. The keys keep their finish order, so the items come out
    // newest first. A key whose row yields nothing adds no item.
    for (const auto& [fileId, kind] : finishedRowKeys(db, offset, limit)) {
        const char* table = kind == "upload"     ? "quillmere_transfer_upload_file_infos"
                            : kind == "download" ? "quillmere_transfer_download_file_infos"
                            : kind == "backup"   ? "quillmere_transfer_backup_file_infos"
                                                 : nullptr;
        if (!table) continue;
        const std::string rowSql = std::string("SELECT * FROM ") + table + " WHERE file_id = " + std::to_string(fileId);
        for (TransferHistoryItem& item : readRows<TransferHistoryItem>(
                 db, rowSql, {}, [&kind](const CppSQLite3Query& q) { return historyItemOf(q, kind); }))
            items.push_back(std::move(item));
    }
    return items;
}

std::vector<TransferHistoryItem> DBHelper::getTransferHistoryPage(const std::string& faccId, int64_t pageOffset,
                                                                  int32_t window, int32_t count)
{
    return getTransferHistory(faccId, pageTail(pageOffset, window, count), count);
}

int64_t DBHelper::countFinishedTransfers(const std::string& faccId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // The upload entry ends in "AND", after its UPLOADS_LISTED condition, and the others end in
    // "WHERE". This lets the same " transfer_status = …" tail complete all three statements.
    static const char* const tables[] = {"quillmere_transfer_upload_file_infos WHERE " UPLOADS_LISTED " AND",
                                         "quillmere_transfer_download_file_infos WHERE",
                                         "quillmere_transfer_backup_file_infos WHERE"};
    int64_t sum = 0;
    for (const char* table : tables) {
        bool ok = false;
        const std::string sql =
            std::string("SELECT COUNT(1) AS total_count FROM ") + table + " transfer_status = " SQL_STATUS_FINISHED;
        const int64_t n = readCount(db, sql, "total_count", &ok);
        // A failed count stops the loop and returns the sum so far. Example: uploads 5, then the
        // download count fails, gives 5.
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
    // After the delete, this reaches only the finished uploads with a backup id. The flag takes
    // them off the list while the rows stay for the scan.
    execDML(db->db, "UPDATE quillmere_transfer_upload_file_infos SET is_history_cleared = 1 WHERE transfer_status = "
                    SQL_STATUS_FINISHED);
    execDML(db->db, "DELETE FROM quillmere_transfer_download_file_infos WHERE transfer_status = " SQL_STATUS_FINISHED);
    // Finished download and backup-file rows are removed outright.
    execDML(db->db, "DELETE FROM quillmere_transfer_backup_file_infos WHERE transfer_status = " SQL_STATUS_FINISHED);
}
