// The store's calls into the engine and the windows (StoreHooks), filled by
// the engine when it is made and at each start.

#include "engine/BackupRoutes.h"
#include "engine/EngineRoutes.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "store/StoreServices.h"

// Each hook is a capture-less lambda that looks up the ProcessHelper singleton when it is called,
// not when it is installed; the filled set is handed to the store with SetStoreHooks.
void ProcessHelper::installStoreHooks() {
    StoreHooks h;
    h.loginMobile = [] { return ProcessHelper::getInstance().getLoginMobile(); };
    h.startUploadTasks = [](const std::string& faccId) { ProcessHelper::getInstance().startUploadTasks(faccId); };
    h.startUploadFile = [](const std::string& faccId) { ProcessHelper::getInstance().startUploadFile(faccId); };
    h.startDownloadFile = [](const std::string& faccId) { ProcessHelper::getInstance().startDownloadFile(faccId); };
    h.startBackupCalcFile = [](const std::string& faccId, int32_t backupId) {
        ProcessHelper::getInstance().startBackupCalcFile(faccId, backupId);
    };
    h.startBackupUploadFile = [](const std::string& faccId, int32_t backupId) {
        ProcessHelper::getInstance().startBackupUploadFile(faccId, backupId);
    };
    h.startUpdateBackupTotalInfo = [](const std::string& faccId, int32_t backupId) {
        ProcessHelper::getInstance().startUpdateBackupTotalInfo(faccId, backupId);
    };
    h.postBackupScan = [](const std::string& faccId, int32_t backupId) {
        ProcessHelper& ph = ProcessHelper::getInstance();
        // The queue name joins the device id, the backup id and the scan suffix, e.g. "dev1_7"
        // plus the suffix, so each backup task of a device scans on a queue of its own.
        const std::string name = faccId + "_" + std::to_string(backupId) + QueueSuffix::BACKUP_SCAN;
        const int queueId = ph.registerTaskQueue(name, TASK_BACKUP_SCAN);
        auto* job = new BackupQueueJob();
        job->queue_id = queueId;
        job->facc_id = faccId;
        job->backup_id = backupId;
        // full_rescan false asks for a scan that is not a full rescan.
        job->full_rescan = false;
        // Posted without a link group, so no later request of a group can supersede this scan's
        // result.
        ph.post(kBackupScan, queueId, job, LINK_GROUP_NONE);
    };
    h.postBackupTaskCreated = [](int32_t backupId) {
        // The FIFO post keeps every creation notice, in order, rather than only the latest.
        ProcessHelper::getInstance().postFifo(kBackupTaskCreated, JobValue{backupId});
    };
    // A plain function, not a lambda through the singleton.
    h.refreshTransferCounts = &RefreshTransferCounts;
    SetStoreHooks(h);
}
