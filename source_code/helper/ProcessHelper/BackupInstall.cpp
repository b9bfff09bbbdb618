// Handlers of the automatic-backup task ids.

#include "helper/ProcessHelper/BackupRecords.h"
#include "helper/ProcessHelper/BackupTaskOps.h"
#include "helper/ProcessHelper/ServeJob.h"

namespace {

// Backup jobs of named queues run on the queue they were posted to.
template <class T>
void backupQueue(T& job, int taskId) {
    FillQueueId(job, taskId);
    if constexpr (requires { job.queue_id; }) {
        job.queue_id = taskId;  // the queue actually served (stale tests read it)
    }
}

template <class T, auto Member>
constexpr auto serve = &ServeJob<T, Member, &backupQueue<T>>;

}  // namespace

void ProcessHelper::installBackupHandlers() {
    TaskEngine& e = engine_;
    e.setHandler(TASK_DO_NAS_BACKUP, serve<BackupJob, &ProcessHelper::nasBackupMain>);
    e.setHandler(TASK_BACKUP_FILE_CHANGES, serve<BackupChangeBatch, &ProcessHelper::backupFileChangesMain>);
    e.setHandler(TASK_BACKUP_SCAN, serve<BackupQueueJob, &ProcessHelper::backupScanMain>);
    e.setHandler(TASK_UPDATE_BACKUP_TOTAL_INFO, serve<BackupQueueJob, &ProcessHelper::updateBackupTotalInfoMain>);
    e.setHandler(TASK_BACKUP_CALC_FILE, serve<DeviceArgJob, &ProcessHelper::backupCalcFileMain>);
    e.setHandler(TASK_BACKUP_UPLOAD_FILE, serve<DeviceArgJob, &ProcessHelper::backupUploadFileMain>);
    e.setHandler(TASK_GET_BACKUP_TASK, serve<std::string, &BackupTaskOps::getBackupTasksMain>);
    e.setHandler(TASK_BACKUP_DESTINATION, serve<BackupQueueJob, &BackupTaskOps::getBackupDestinationMain>);
    e.setHandler(TASK_DELETE_BACKUP_TASKS, serve<BackupTaskIdsJob, &BackupTaskOps::deleteBackupTasksMain>);
    e.setHandler(TASK_PAUSE_BACKUP_TASKS, serve<BackupTaskPauseJob, &BackupTaskOps::pauseBackupTasksMain>);
    e.setHandler(TASK_LOCATE_TASK, serve<LocateTaskJob, &BackupTaskOps::locateTaskMain>);
}
