// Backup task operations: list a device's tasks, the destination text of a
// task, delete, pause or start tasks, and where a transfer row goes.

#include "engine/TransferRoutes.h"
#include "engine/ResultKinds.h"
#include "engine/BackupTaskOps.h"

#include "engine/Backup.h"
#include "engine/BackupRecords.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// Trailing '/' characters are dropped first while more than one character remains, so a folder
// path ending in '/' still hands its last name to GetFileName.
std::wstring folderName(const std::wstring& localPath) {
    std::wstring p = localPath;
    while (p.size() > 1 && p.back() == L'/') p.pop_back();
    return GetFileName(p, kLocalPathSep);
}

}  // namespace

void BackupTaskOps::getBackupTasksMain(std::string& deviceId) {
    // Replies with the store's task list, tagged with the device id it was asked for.
    ph_.send(kBackupTaskList,
                   new BackupTaskListResult{deviceId, DBHelper::getInstance().getBackupTasks(deviceId)});
}

void BackupTaskOps::getBackupDestinationMain(BackupQueueJob& job) {
    DBHelper& db = DBHelper::getInstance();
    const std::wstring labelId = db.getBackupLabelId(job.backup_id);
    const std::wstring name = folderName(db.getBackupLocalPath(job.backup_id));
    std::wstring text;
    // A PC-hosted device gets labelId, a backslash and the name as they are; any other device has
    // its label resolved through getFolderLabelPath, and the text starts with a backslash, as in
    // \path\name.
    if (IsPcHostedDevice(job.facc_id)) {
        text = labelId + L"\\" + name;
    } else {
        const std::wstring path = ph_.getFolderLabelPath(job.queue_id, job.facc_id, WideToAnsi(labelId));
        text = L"\\" + path + L"\\" + name;
    }
    ph_.send(kBackupDestinationRead, new BackupDestinationResult{job.queue_id, job.facc_id, job.backup_id, text});
}

void DeleteBackupTasks(const std::string& deviceId, const std::vector<int>& backupIds) {
    // The store deletes the tasks and returns their local folders, which the shell hook needs
    // below.
    const std::vector<std::string> folders = DBHelper::getInstance().deleteBackupTasks(deviceId, backupIds);
    // The watchers end now, not at the next change in their folders.
    for (int id : backupIds) StopBackupWatcher(id);
    // Nothing on this system marks a backed-up folder; the shell may still
    // have a mark of its own to remove. A desktop.ini in the user's folder is
    // the user's file and is left alone.
    const UiHooks hooks = GetUiHooks();
    // The hook is optional; with none set nothing more is done once the watchers are stopped.
    if (hooks.clearBackupFolderMark)
        for (const std::string& folder : folders) hooks.clearBackupFolderMark(Utf8ToWide(folder));
}

void BackupTaskOps::deleteBackupTasksMain(BackupTaskIdsJob& job) {
    DeleteBackupTasks(job.facc_id, job.backup_ids);
    // The reply repeats the device and ids that were asked for, whatever the store actually
    // deleted.
    ph_.send(kBackupTasksDeleted, new BackupTaskIdsJob{job.facc_id, job.backup_ids});
}

void BackupTaskOps::pauseBackupTasksMain(BackupTaskPauseJob& job) {
    // The ids are copied into int32 form for the store call.
    const std::vector<std::int32_t> ids(job.backup_ids.begin(), job.backup_ids.end());
    DBHelper::getInstance().setBackupFilesPausedForBackupIds(job.facc_id, job.pause, ids);
    // The backup task list page is reloaded so it shows the new paused state.
    ph_.post(kLoadTaskPage, new TaskPageRequest{job.facc_id, -1, TASK_LIST_KIND_BACKUP_TASKS, 0, 500},
             LINK_GROUP_TASK_LIST);
    // For each task both the hashing and the upload worker are started and the transfer counts
    // refreshed, once per task, so the rows whose pause changed are taken up again.
    for (int id : job.backup_ids) {
        ph_.startBackupCalcFile(job.facc_id, id);
        ph_.startBackupUploadFile(job.facc_id, id);
        RefreshTransferCounts(job.facc_id);
    }
}

void BackupTaskOps::locateTaskMain(LocateTaskJob& job) {
    DBHelper& db = DBHelper::getInstance();
    // This default text stays when no matching row is found, and it is still sent.
    job.text = L"未找到任务信息";
    const bool pc = IsPcHostedDevice(job.facc_id);
    if (job.kind == TASK_LIST_KIND_UPLOAD) {
        UploadFileInfo row;
        if (db.getUploadFile(job.facc_id, job.file_id, &row)) {
            const std::wstring to =
                pc ? row.parentLabelId : ph_.getFolderLabelPath(TASK_LOCATE_TASK, job.facc_id, WideToUtf8(row.parentLabelId));
            job.text = L"从 " + row.localPath + L" 上传到 " + to;
        }
    } else if (job.kind == TASK_LIST_KIND_DOWNLOAD) {
        DownloadFileInfo row;
        if (db.getDownloadFile(job.facc_id, job.file_id, &row)) {
            const std::wstring from = pc ? row.nasFilePath : ph_.getFileLabelPath(job.facc_id, row.nasFileId);
            job.text = L"从 " + from + L" 下载到 " + GetParentPath(row.localPath, kLocalPathSep);
        }
    } else if (job.kind == TASK_LIST_KIND_BACKUP_FILES) {
        BackupFileInfo row;
        if (db.getBackupFile(job.facc_id, job.file_id, &row)) {
            const std::wstring to =
                pc ? row.parentLabelId : ph_.getFolderLabelPath(TASK_LOCATE_TASK, job.facc_id, WideToAnsi(row.parentLabelId));
            job.text = L"从 " + row.localPath + L" 备份到 " + to;
        }
    } else {
        // Any other list kind gets no reply at all.
        return;
    }
    ph_.send(kTaskLocated, new LocateTaskJob{job.facc_id, job.kind, job.file_id, job.text});
}
