/*
 * Gives the store's calls their engine side: each function passes its arguments to the
 * ProcessHelper singleton or to a window hook and returns what that call returns. Only
 * postBackupScan builds its own work: it registers a scan queue for the device and backup, then
 * posts a job to that queue.
 */
#include "helper/dbhelper/StoreServices.h"

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/UiHooks.h"

namespace store {

std::string loginMobile()
{
    return ProcessHelper::getInstance().getLoginMobile();
}

void deliver(int taskId, TaskPayload payload)
{
    // The payload is moved on and sent with no link group.
    ProcessHelper::getInstance().sendTaskResult(taskId, std::move(payload), LINK_GROUP_NONE);
}

void startUploadTasks(const std::string& faccId) { ProcessHelper::getInstance().startUploadTasks(faccId); }
void startUploadFile(const std::string& faccId) { ProcessHelper::getInstance().startUploadFile(faccId); }
void startDownloadFile(const std::string& faccId) { ProcessHelper::getInstance().startDownloadFile(faccId); }

void startBackupCalcFile(const std::string& faccId, int32_t backupId)
{
    ProcessHelper::getInstance().startBackupCalcFile(faccId, backupId);
}

void startBackupUploadFile(const std::string& faccId, int32_t backupId)
{
    ProcessHelper::getInstance().startBackupUploadFile(faccId, backupId);
}

void startUpdateBackupTotalInfo(const std::string& faccId, int32_t backupId)
{
    ProcessHelper::getInstance().startUpdateBackupTotalInfo(faccId, backupId);
}

void postBackupScan(const std::string& faccId, int32_t backupId)
{
    ProcessHelper& ph = ProcessHelper::getInstance();
    // The queue name joins the device id, "_" and the backup id before the suffix. Device "abc"
    // with backup 3 gives a name starting "abc_3", so each device and backup pair has its own scan
    // queue.
    const std::string name = faccId + "_" + std::to_string(backupId) + QueueSuffix::BACKUP_SCAN;
    const int queueId = ph.registerTaskQueue(name, TASK_BACKUP_SCAN);
    auto* job = new BackupQueueJob();
    job->queue_id = queueId;
    job->facc_id = faccId;
    job->backup_id = backupId;
    job->full_rescan = false;
    ph.postTask(queueId, job, LINK_GROUP_NONE);
}

void postBackupTaskCreated(int32_t backupId)
{
    // Only the backup id is passed, as a value payload on the engine's FIFO post; no device id
    // goes with it.
    ProcessHelper::getInstance().postTaskFifo(TASK_BACKUP_TASK_CREATED, TaskPayload::value(backupId));
}

void taskWindowGetInstance() { UiTaskWindowGetInstance(); }
void taskWindowRefreshEntry(const std::string& faccId) { UiTaskWindowRefreshEntry(faccId); }

} // namespace store
