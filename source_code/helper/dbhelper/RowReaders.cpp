/*
 * Helpers shared by the store's table code: readers that turn a query's current row into an
 * upload, download or backup-file record, a path joiner, a progress writer that also notifies
 * listeners, and a generic pause/resume update. The readers look columns up by name and convert
 * UTF-8 text columns to wide strings. Flags tell each reader which optional columns the calling
 * query selected.
 */
#include "helper/dbhelper/StoreInternal.h"

#include "helper/tasks/TaskIds.h"
#include "helper/dbhelper/StoreServices.h"
#include "quillmerecommon/TextConvert.h"

#include <memory>

namespace store_detail {

// columns names the set the query selected: List leaves userId and nasPath unread, and only Full
// fills finishTimestamp.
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
    r.localPath = Utf8ToWide(q.getStringField("local_path"));
    r.fileLastModifyTimestamp = q.getInt64Field("file_last_modify_timestamp");
    r.fileHash = q.getStringField("file_hash");
    r.fileBytes = q.getInt64Field("file_bytes");
    r.transferOffset = q.getInt64Field("transfer_offset");
    r.transferStatus = q.getIntField("transfer_status");
    r.transferErrorMessage = q.getStringField("transfer_error_message");
    if (columns == UploadColumns::Full) r.finishTimestamp = q.getInt64Field("finish_timestamp");
    try {
        r.fileVersion = q.getStringField("file_version");
    } catch (const CppSQLite3Exception&) {
        // A store whose migration has not added it: no version recorded.
    }
    return r;
}

// withThirty and withFinish mark queries that select those columns. is_exists_in_thirty counts as
// true only when it is exactly 1.
DownloadFileInfo readDownloadRow(const CppSQLite3Query& q, bool withThirty, bool withFinish)
{
    DownloadFileInfo r;
    r.fileId = q.getInt64Field("file_id");
    r.taskId = q.getInt64Field("task_id");
    r.nasFileId = q.getStringField("nas_file_id");
    r.nasFilePath = Utf8ToWide(q.getStringField("nas_file_path"));
    r.localPath = Utf8ToWide(q.getStringField("local_path"));
    if (withThirty) r.isExistsInThirty = q.getIntField("is_exists_in_thirty") == 1;
    r.fileHash = q.getStringField("file_hash");
    r.fileBytes = q.getInt64Field("file_bytes");
    r.transferOffset = q.getInt64Field("transfer_offset");
    r.transferStatus = q.getIntField("transfer_status");
    r.transferErrorMessage = q.getStringField("transfer_error_message");
    if (withFinish) r.finishTimestamp = q.getInt64Field("finish_timestamp");
    r.type = q.getIntField("type");
    return r;
}

BackupFileInfo readBackupFileRow(const CppSQLite3Query& q, bool withFinish)
{
    BackupFileInfo r;
    r.fileId = q.getInt64Field("file_id");
    r.backupId = q.getIntField("backup_id");
    r.parentLabelId = Utf8ToWide(q.getStringField("parent_label_id"));
    r.localPath = Utf8ToWide(q.getStringField("local_path"));
    r.fileLastModifyTimestamp = q.getInt64Field("file_last_modify_timestamp");
    r.fileHash = q.getStringField("file_hash");
    r.fileBytes = q.getInt64Field("file_bytes");
    r.transferOffset = q.getInt64Field("transfer_offset");
    r.transferStatus = q.getIntField("transfer_status");
    r.transferErrorMessage = q.getStringField("transfer_error_message");
    if (withFinish) r.finishTimestamp = q.getInt64Field("finish_timestamp");
    return r;
}

std::wstring joinLocalPath(const std::wstring& folder, const std::wstring& name)
{
    // Always joins with '/', whatever the folder ends with: L"a/" and L"b" give L"a//b".
    return folder + L"/" + name;
}

// Stores a transfer offset through sql, whose parameters must be the offset and then the file id.
// When a row changed, it posts a transferring update with the offset as the bytes done. Returns
// false, posting nothing, when the write throws or no row matched.
bool storeRowOffset(DeviceDB* db, const char* sql, int listKind, const std::string& faccId, int64_t fileId,
                    int64_t offset, int64_t fileBytes)
{
    {
        MutexGuard guard(db->mutex);
        // About a hundred of these per file while its bytes stream: each is
        // kept prepared and does not wait for the disk (a mark lost with the
        // machine is only shown progress; the next status change writes it
        // through).
        int changes = 0;
        try {
            changes = db->db.execCachedDMLLazy(sql, {offset, fileId});
        } catch (const CppSQLite3Exception& e) {
            DebugOutput(std::string("progress not stored: ") + e.errorMessage() + "\n");
            return false;
        }
        if (changes == 0) return false; // the row is gone: no progress to show
    }
    // The update is built and posted after the lock scope closes. release() passes the record out
    // of the unique_ptr into the payload.
    auto update = std::make_unique<FileTaskUpdate>();
    update->kind = listKind;
    update->deviceId = faccId;
    update->fileId = fileId;
    update->status = TRANSFER_STATUS_TRANSFERRING;
    update->fileBytes = fileBytes;
    update->transferredBytes = offset;
    store::deliver(TASK_UPDATE_FILE_TASK, TaskPayload(update.release()));
    return true;
}

void setRowsPaused(DeviceDB* db, const char* table, const std::string& where, bool pause, int startStatus,
                   bool startKeepsFailed)
{
    // Pause sets TRANSFER_STATUS_PAUSED on rows not at 7 or 3. A start sets startStatus on rows
    // not at 7, and also spares rows at 3 when startKeepsFailed is true. For example, pause with
    // where "backup_id = 4" adds " AND backup_id = 4" after NOT IN (7, 3).
    std::string sql = std::string("UPDATE ") + table + " SET transfer_status = " +
                      std::to_string(pause ? TRANSFER_STATUS_PAUSED : startStatus) + " WHERE transfer_status NOT IN " +
                      (pause || startKeepsFailed ? "(7, 3)" : "(7)");
    // An empty where applies the change to every row of the table.
    if (!where.empty()) sql += " AND " + where;
    DBHelper::execDML(db->db, sql.c_str());
}

} // namespace store_detail
