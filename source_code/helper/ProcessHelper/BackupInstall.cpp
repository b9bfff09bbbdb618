// Handlers of the automatic-backup task ids.

#include "helper/ProcessHelper/BackupRecords.h"
#include "helper/ProcessHelper/BackupTaskOps.h"
#include "helper/ProcessHelper/JobKind.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "quillmerecommon/Logger.h"

namespace {

template <class T, auto Member>
void serve(TaskEngine&, int taskId, TaskPayload& payload) {
    T* job = payload.as<T>();
    if (!job) {
        QM_LOG("task %d: payload of an unexpected type dropped", taskId);
        return;
    }
    if constexpr (requires { job->queueId; }) {
        if (job->queueId == 0) job->queueId = taskId;
    }
    if constexpr (requires { job->queue_id; }) {
        job->queue_id = taskId;  // the queue actually served (stale tests read it)
    }
    RunHandler<Member>(ProcessHelper::getInstance(), *job);
}

}  // namespace

void ProcessHelper::installBackupHandlers() {
    TaskEngine& e = engine_;
    e.setHandler(TASK_DO_NAS_BACKUP, &serve<BackupJob, &ProcessHelper::nasBackupMain>);
    e.setHandler(TASK_BACKUP_FILE_CHANGES, &serve<BackupChangeBatch, &ProcessHelper::backupFileChangesMain>);
    e.setHandler(TASK_BACKUP_SCAN, &serve<BackupQueueJob, &ProcessHelper::backupScanMain>);
    e.setHandler(TASK_UPDATE_BACKUP_TOTAL_INFO, &serve<BackupQueueJob, &ProcessHelper::updateBackupTotalInfoMain>);
    e.setHandler(TASK_BACKUP_CALC_FILE, &serve<DeviceArgJob, &ProcessHelper::backupCalcFileMain>);
    e.setHandler(TASK_BACKUP_UPLOAD_FILE, &serve<DeviceArgJob, &ProcessHelper::backupUploadFileMain>);
    e.setHandler(TASK_GET_BACKUP_TASK, &serve<std::string, &BackupTaskOps::getBackupTasksMain>);
    e.setHandler(TASK_BACKUP_DESTINATION, &serve<BackupQueueJob, &BackupTaskOps::getBackupDestinationMain>);
    e.setHandler(TASK_DELETE_BACKUP_TASKS, &serve<BackupTaskIdsJob, &BackupTaskOps::deleteBackupTasksMain>);
    e.setHandler(TASK_PAUSE_BACKUP_TASKS, &serve<BackupTaskPauseJob, &BackupTaskOps::pauseBackupTasksMain>);
    e.setHandler(TASK_LOCATE_TASK, &serve<LocateTaskJob, &BackupTaskOps::locateTaskMain>);
}
