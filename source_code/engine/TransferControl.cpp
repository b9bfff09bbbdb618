// Transfer control: pause or start selected rows, pause or start a whole list
// of one device, remove a whole list. Each job goes back to the UI as its
// result.

#include "engine/TransferJobs.h"

#include "engine/Backup.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "store/DBHelper.h"

void TransferControl::pauseFileTasksMain(FileTaskPauseJob& job) {
    DBHelper& db = DBHelper::getInstance();
    switch (job.kind) {
    // A row started by hand runs even when its device's list was paused as a
    // whole (the other rows keep their paused status); a pause of rows moves
    // no flag.
    case TASK_LIST_KIND_UPLOAD:
        if (!job.pause) ph_.transfers().stopMarker().clearUploadsFor(job.facc_id);
        // Started by hand: the rows have their five attempts again.
        if (!job.pause) ph_.transfers().uploadFailures().forget(job.facc_id, job.ids);
        db.setUploadFilesPaused(job.facc_id, job.pause, job.ids);
        break;
    case TASK_LIST_KIND_DOWNLOAD:
        if (!job.pause) ph_.transfers().stopMarker().clearDownloadsFor(job.facc_id);
        db.setDownloadFilesPaused(job.facc_id, job.pause, job.ids);
        break;
    case TASK_LIST_KIND_BACKUP_FILES:
        db.setBackupFilesPaused(job.facc_id, job.pause, job.ids);
        break;
    default:
        break;
    }
}

void TransferControl::pauseAllMain(PauseAllJob& job) {
    DBHelper& db = DBHelper::getInstance();
    switch (job.kind) {
    case TASK_LIST_KIND_UPLOAD:
        ph_.transfers().stopMarker().setUploads(job.facc_id, job.pause);
        if (!job.pause) ph_.transfers().uploadFailures().forgetDevice(job.facc_id);
        db.setAllUploadFilesPaused(job.facc_id, job.pause);
        if (job.backup_id > 0) db.setBackupFilesPausedForBackupId(job.facc_id, job.backup_id, job.pause);
        break;
    case TASK_LIST_KIND_DOWNLOAD:
        ph_.transfers().stopMarker().setDownloads(job.facc_id, job.pause);
        db.setAllDownloadFilesPaused(job.facc_id, job.pause);
        break;
    case TASK_LIST_KIND_BACKUP_FILES:
        db.setBackupFilesPausedForBackupId(job.facc_id, job.backup_id, job.pause);
        break;
    case TASK_LIST_KIND_BACKUP_TASKS:
        db.setAllBackupFilesPaused(job.facc_id, job.pause);
        break;
    default:
        break;
    }
}

void TransferControl::removeAllMain(RemoveAllJob& job) {
    DBHelper& db = DBHelper::getInstance();
    switch (job.kind) {
    case TASK_LIST_KIND_UPLOAD:
        db.deleteUnfinishedUploads(job.facc_id);
        break;
    case TASK_LIST_KIND_DOWNLOAD:
        db.deleteUnfinishedDownloads(job.facc_id);
        break;
    case TASK_LIST_KIND_FINISHED:
        db.clearTransferHistory(job.facc_id);
        break;
    case TASK_LIST_KIND_BACKUP_TASKS: {
        const std::vector<std::int32_t> ids = db.getBackupIds(job.facc_id);
        DeleteBackupTasks(job.facc_id, std::vector<int>(ids.begin(), ids.end()));
        break;
    }
    case TASK_LIST_KIND_BACKUP_FILES:
        db.deleteUnfinishedBackupFiles(job.facc_id, job.backup_id);
        break;
    default:
        break;
    }
}
