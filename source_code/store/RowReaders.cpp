#include "store/StoreInternal.h"
#include "store/StoreResults.h"

#include "results/TaskIds.h"
#include "store/StoreServices.h"
#include "quillmerecommon/TextConvert.h"

#include <memory>

namespace store_detail {

namespace {

// The columns every transfer row keeps of its file and its progress.
template <class Row>
void readTransferColumns(const CppSQLite3Query& q, Row& r, bool withFinish)
{
    r.localPath = Utf8ToWide(q.getStringField("local_path"));
    r.fileHash = q.getStringField("file_hash");
    r.fileBytes = q.getInt64Field("file_bytes");
    r.transferOffset = q.getInt64Field("transfer_offset");
    r.transferStatus = q.getIntField("transfer_status");
    r.transferErrorMessage = q.getStringField("transfer_error_message");
    if (withFinish) r.finishTimestamp = q.getInt64Field("finish_timestamp");
}

} // namespace

UploadFileInfo readUploadRow(const CppSQLite3Query& q, UploadColumns columns)
{
    UploadFileInfo r;
    r.fileId = q.getInt64Field("file_id");
    r.taskId = q.getInt64Field("task_id");
    if (columns != UploadColumns::List) {
        r.userId = q.getInt64Field("user_id");
        r.nasPath = Utf8ToWide(q.getStringField("nas_path"));
    }
    r.backupId = q.getIntField("backup_id");
    r.parentPath = Utf8ToWide(q.getStringField("parent_path"));
    r.parentLabelId = Utf8ToWide(q.getStringField("parent_label_id"));
    r.fileLastModifyTimestamp = q.getInt64Field("file_last_modify_timestamp");
    readTransferColumns(q, r, columns == UploadColumns::Full);
    try {
        r.fileVersion = q.getStringField("file_version");
    } catch (const CppSQLite3Exception&) {
        // A store whose migration has not added it: no version recorded.
    }
    try {
        r.resendWhole = q.getIntField("resend_whole") != 0;
    } catch (const CppSQLite3Exception&) {
        // Not added by the migration: no mark stored.
    }
    return r;
}

DownloadFileInfo readDownloadRow(const CppSQLite3Query& q, bool withThirty, bool withFinish)
{
    DownloadFileInfo r;
    r.fileId = q.getInt64Field("file_id");
    r.taskId = q.getInt64Field("task_id");
    r.nasFileId = q.getStringField("nas_file_id");
    r.nasFilePath = Utf8ToWide(q.getStringField("nas_file_path"));
    if (withThirty) r.isExistsInThirty = q.getIntField("is_exists_in_thirty") == 1;
    readTransferColumns(q, r, withFinish);
    r.type = q.getIntField("type");
    try {
        const std::string time = q.getStringField("nas_modify_timestamp");
        if (!time.empty()) r.nasModifyTimestamp = q.getInt64Field("nas_modify_timestamp");
    } catch (const CppSQLite3Exception&) {
        // A store whose migration has not added it: nothing recorded.
    }
    return r;
}

BackupFileInfo readBackupFileRow(const CppSQLite3Query& q, bool withFinish)
{
    BackupFileInfo r;
    r.fileId = q.getInt64Field("file_id");
    r.backupId = q.getIntField("backup_id");
    r.parentLabelId = Utf8ToWide(q.getStringField("parent_label_id"));
    r.fileLastModifyTimestamp = q.getInt64Field("file_last_modify_timestamp");
    readTransferColumns(q, r, withFinish);
    return r;
}

std::wstring joinLocalPath(const std::wstring& folder, const std::wstring& name)
{
    return folder + L"/" + name;
}

// An upload's progress is stored (and shown) only while its row is being
// checked or sent: bytes that went out after a pause, a failure or its end
// are no progress of the row (a paused row shows 已暂停 with the offset it
// had).
const TransferQueue kUploadQueue{"quillmere_transfer_upload_file_infos",
                                 "UPDATE quillmere_transfer_upload_file_infos SET transfer_offset = ? WHERE file_id = ? "
                                 "AND transfer_status IN (" SQL_STATUS_TRANSFERRING ", " SQL_STATUS_CHECKING ")",
                                 "1", TASK_LIST_KIND_UPLOAD, TRANSFER_STATUS_WAITING, store::startUploadFile};
const TransferQueue kDownloadQueue{
    "quillmere_transfer_download_file_infos",
    "UPDATE quillmere_transfer_download_file_infos SET transfer_offset = ? WHERE file_id = ? ", "0",
    TASK_LIST_KIND_DOWNLOAD, TRANSFER_STATUS_WAITING_DOWNLOAD, store::startDownloadFile};

bool storeRowOffset(ResultSink& results, DeviceDB* db, const TransferQueue& queue, const std::string& faccId,
                    int64_t fileId, int64_t offset, int64_t fileBytes)
{
    {
        MutexGuard guard(db->mutex);
        // About a hundred of these per file while its bytes stream: each is
        // kept prepared and does not wait for the disk (a mark lost with the
        // machine is only shown progress; the next status change writes it
        // through).
        int changes = 0;
        try {
            changes = db->db.execCachedDMLLazy(queue.offsetSql, {offset, fileId});
        } catch (const CppSQLite3Exception& e) {
            DebugOutput(std::string("progress not stored: ") + e.errorMessage() + "\n");
            return false;
        }
        if (changes == 0) return false; // the row is gone (or left the transfer): no progress to show
    }
    store::deliver(results, kFileTaskChanged,
                   MakeFileTaskUpdate(queue.listKind, faccId, fileId, TRANSFER_STATUS_TRANSFERRING, fileBytes, offset));
    return true;
}

void setQueueFilesPaused(DeviceDB* db, const TransferQueue& queue, const std::string& faccId, bool paused,
                         const std::vector<int64_t>& fileIds)
{
    MutexGuard guard(db->mutex);
    if (!fileIds.empty())
        setRowsPaused(db, queue.table, "file_id IN (" + JoinIds(fileIds) + ")", paused, queue.waitingStatus);
    queue.wake(faccId);
}

void setQueuePaused(DeviceDB* db, const TransferQueue& queue, bool paused)
{
    MutexGuard guard(db->mutex);
    setRowsPaused(db, "quillmere_transfer_task_infos", std::string("is_upload = ") + queue.isUpload, paused,
                  TRANSFER_STATUS_WAITING);
    setRowsPaused(db, queue.table, "", paused, queue.waitingStatus);
}

void deleteUnfinishedRows(DeviceDB* db, const TransferQueue& queue)
{
    const std::string folders = std::string("DELETE FROM quillmere_transfer_folder_infos WHERE task_id IN (SELECT "
                                            "task_id FROM quillmere_transfer_task_infos WHERE is_upload = ") +
                                queue.isUpload + ")";
    const std::string tasks = std::string("DELETE FROM quillmere_transfer_task_infos WHERE is_upload = ") +
                              queue.isUpload + " ";
    const std::string rows = std::string("DELETE FROM ") + queue.table + " WHERE transfer_status != " SQL_STATUS_FINISHED;
    DBHelper::execDML(db->db, folders.c_str());
    DBHelper::execDML(db->db, tasks.c_str());
    DBHelper::execDML(db->db, rows.c_str());
}

void setRowsPaused(DeviceDB* db, const char* table, const std::string& where, bool pause, int startStatus,
                   bool startKeepsFailed)
{
    std::string sql = std::string("UPDATE ") + table + " SET transfer_status = " +
                      std::to_string(pause ? TRANSFER_STATUS_PAUSED : startStatus) + " WHERE transfer_status NOT IN " +
                      (pause || startKeepsFailed ? "(7, 3)" : "(7)");
    if (!where.empty()) sql += " AND " + where;
    DBHelper::execDML(db->db, sql.c_str());
}

} // namespace store_detail
