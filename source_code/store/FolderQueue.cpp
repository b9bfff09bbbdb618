/*
 * Serves the per-device transfer queues: picking the next folder to walk, adding walked files and
 * folders to a task, reading a task's root folder, and removing folder, task, upload and download
 * rows. Each call does its database work under the device mutex. The deleting calls that restart
 * upload tasks do so only after that mutex is released. deleteTransferTaskIfDone removes a task
 * row once no folder rows for it remain.
 */
#include "store/StoreInternal.h"

#include "results/DebugOutput.h"
#include "results/TaskIds.h"
#include "store/StoreServices.h"
#include "quillmerecommon/DownloadTemp.h"
#include "quillmerecommon/TextConvert.h"

#include <cstdio>
#include <filesystem>

bool DBHelper::getNextTransferFolder(const std::string& faccId, TransferFolderInfo* folderInfo, bool isUpload)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Takes the newest folder row among tasks of the requested direction that are not paused, with
    // skip_hidden taken from its task row.
    const std::string sql = "SELECT a.*, b.skip_hidden AS skip_hidden FROM quillmere_transfer_folder_infos a, quillmere_transfer_task_infos b WHERE "
                            "a.task_id = b.task_id AND b.transfer_status != " SQL_STATUS_PAUSED " AND b.is_upload = " +
                            std::to_string(isUpload ? 1 : 0) + " ORDER BY a.create_timestamp DESC LIMIT 1";
    return store_detail::readFirstRow(db->db, sql, {}, [&](const CppSQLite3Query& q) {
        TransferFolderInfo info;
        info.taskId = q.getInt64Field("task_id");
        info.folderId = q.getInt64Field("folder_id");
        info.parentLabelId = Utf8ToWide(q.getStringField("parent_label_id"));
        info.localPath = Utf8ToWide(q.getStringField("local_path"));
        info.skipHidden = q.getIntField("skip_hidden") != 0;
        // Returns whether a row was found even when folderInfo is null.
        if (folderInfo) *folderInfo = info;
    });
}

bool DBHelper::addWalkedUploadFiles(const std::string& faccId, int64_t taskId, int64_t userId,
                                    const std::vector<std::wstring>& files, const std::wstring& parentLabelId,
                                    std::string* failure)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return insertUploadFiles(db, guard, UploadRowsTarget{faccId, taskId, userId, -1, parentLabelId, std::wstring()},
                             files, failure);
}

bool DBHelper::addWalkedUploadFolders(const std::string& faccId, int64_t taskId,
                                      const std::vector<std::wstring>& folders, const std::wstring& parentLabelId,
                                      std::string* failure)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    return insertUploadFolders(db, taskId, folders, parentLabelId, failure);
}

std::wstring DBHelper::getTaskRootLocalPath(const std::string& faccId, int64_t taskId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Asked once per group of queued files: the text stays prepared.
    std::wstring root;
    try {
        CppSQLite3Query q = db->db.execCachedQuery(
            "SELECT root_parent_local_path FROM quillmere_transfer_task_infos WHERE task_id = ?", {taskId});
        if (!q.eof()) root = Utf8ToWide(q.getStringField("root_parent_local_path"));
        q.finalizeAndDestroy();
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(std::string("task folder not read: ") + e.errorMessage() + "\n");
        // An empty path is returned both on error and when the task has no row, so callers cannot
        // tell the two apart by the result.
        return std::wstring();
    }
    return root;
}

void DBHelper::deleteTransferFolder(const std::string& faccId, int64_t folderId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // Removing a walked folder row is what lets deleteTransferTaskIfDone later drop its task.
    execDML(db->db, "DELETE FROM quillmere_transfer_folder_infos WHERE folder_id = ?", {folderId});
}

void DBHelper::deleteTransferTaskIfDone(const std::string& faccId, int64_t taskId)
{
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    CppSQLite3Query q;
    // A failed query keeps the task.
    if (execQuery(db->db, "SELECT 1 FROM quillmere_transfer_folder_infos WHERE task_id = ? LIMIT 1", {taskId}, q) != 0)
        return;
    bool none = false;
    try {
        // A read error leaves none false, so the task is kept.
        none = q.eof();
    } catch (const CppSQLite3Exception&) {
    }
    q.finalizeAndDestroy();
    if (none) execDML(db->db, "DELETE FROM quillmere_transfer_task_infos WHERE task_id = ?", {taskId});
}

void DBHelper::deleteUploadFiles(const std::string& faccId, const std::vector<int64_t>& fileIds)
{
    {
        DeviceDB* db = getDeviceDB(faccId);
        MutexGuard guard(db->mutex);
        if (!fileIds.empty()) {
            // A finished backup upload leaves the finished list but stays as
            // the record that its file is backed up (see clearTransferHistory).
            const std::string ids = JoinIds(fileIds);
            // Rows with status 7 and a backup_id other than -1 are only hidden. The delete below
            // excludes exactly those rows, so each listed id ends up either hidden or removed.
            const std::string hide = "UPDATE quillmere_transfer_upload_file_infos SET is_history_cleared = 1 WHERE "
                                     "transfer_status = 7 AND backup_id != -1 AND file_id IN (" + ids + ")";
            execDML(db->db, hide.c_str());
            const std::string sql = "DELETE FROM quillmere_transfer_upload_file_infos WHERE file_id IN (" + ids +
                                    ") AND NOT (transfer_status = 7 AND backup_id != -1)";
            execDML(db->db, sql.c_str());
        }
    }
    // Upload tasks are restarted after the lock is released, even when fileIds was empty.
    store::startUploadTasks(faccId);
}

bool DBHelper::deleteUploadFileAt(const std::string& faccId, int64_t fileId, const std::wstring& localPath)
{
    int changes = 0;
    {
        DeviceDB* db = getDeviceDB(faccId);
        MutexGuard guard(db->mutex);
        // Both the id and the local path must match. A mismatch deletes nothing and restarts
        // nothing.
        execDMLChanges(db->db, "DELETE FROM quillmere_transfer_upload_file_infos WHERE file_id = ? AND local_path = ?",
                       {fileId, WideToUtf8(localPath)}, &changes);
    }
    if (changes > 0) store::startUploadTasks(faccId);
    return changes > 0;
}

void DBHelper::resetFailedUploads(const std::string& faccId)
{
    {
        DeviceDB* db = getDeviceDB(faccId);
        MutexGuard guard(db->mutex);
        // Every failed upload goes back to waiting, and the upload queue is restarted once the
        // lock is released.
        execDML(db->db, "UPDATE quillmere_transfer_upload_file_infos SET transfer_status = " SQL_STATUS_WAITING
                        " WHERE transfer_status = " SQL_STATUS_FAILED);
    }
    store::startUploadTasks(faccId);
}

void DBHelper::deleteDownloadFiles(const std::string& faccId, const std::vector<int64_t>& fileIds)
{
    {
        DeviceDB* db = getDeviceDB(faccId);
        MutexGuard guard(db->mutex);
        if (!fileIds.empty()) {
            const std::string ids = JoinIds(fileIds);
            // Only an unfinished row owns its ".tmp" file; next to a finished
            // download such a name belongs to someone else.
            const std::string select = "SELECT local_path FROM quillmere_transfer_download_file_infos WHERE file_id "
                                       "IN (" + ids + ") AND transfer_status != " SQL_STATUS_FINISHED;
            CppSQLite3Query q;
            if (execQuery(db->db, select.c_str(), {}, q) == 0) {
                try {
                    // Removal errors are ignored. A read error ends the loop, but the rows are
                    // still deleted.
                    while (!q.eof()) {
                        const std::string tmp = DownloadTempPath(std::string(q.getStringField("local_path")));
                        std::error_code ec;
                        std::filesystem::remove(std::filesystem::path(tmp), ec);
                        q.nextRow();
                    }
                } catch (const CppSQLite3Exception&) {
                }
                q.finalizeAndDestroy();
            }
            const std::string del = "DELETE FROM quillmere_transfer_download_file_infos WHERE file_id IN (" + ids + ")";
            execDML(db->db, del.c_str());
        }
    }
    store::startUploadTasks(faccId);
}
