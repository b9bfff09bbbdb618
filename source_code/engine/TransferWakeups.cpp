// Wake-ups of a device's transfer queues: each registers its named queue and
// posts a kick, coalescing, so that a running worker finds one newer job.

#include "engine/TransferRoutes.h"
#include "engine/BackupRoutes.h"
#include "engine/ProcessHelper.h"
#include "store/DBHelper.h"

namespace {
// Builds a per-backup queue name as deviceId, "_", backupId, then the suffix. For example, device
// "d1" with backup 7 gives "d1_7" plus the suffix. This keeps each backup task of a device on its
// own queue, apart from the device-wide queues built as deviceId plus suffix.
std::string backupQueueName(const std::string& deviceId, int backupId, const char* suffix) {
    return deviceId + "_" + std::to_string(backupId) + suffix;
}
}  // namespace

// Registers and kicks three device queues in turn: calc, then upload, then parse-upload-folder.
// The calc and upload jobs carry -1 in the slot where the backup variants pass the backup id. Each
// job also holds the queue id it was posted to.
void ProcessHelper::startUploadTasks(const std::string& deviceId) {
    int calc = registerTaskQueue(deviceId + QueueSuffix::CALC_FILE, TASK_CALC_FILE);
    post(kCalcFile, calc, new DeviceArgJob{deviceId, -1, calc});
    int upload = registerTaskQueue(deviceId + QueueSuffix::UPLOAD_FILE, TASK_UPLOAD_FILE);
    post(kUploadFile, upload, new DeviceArgJob{deviceId, -1, upload});
    int parse = registerTaskQueue(deviceId + QueueSuffix::PARSE_UPLOAD_FOLDER, TASK_PARSE_UPLOAD_FOLDER);
    post(kParseUploadFolder, parse, new DeviceJob{deviceId, parse});
}

void ProcessHelper::startUploadFile(const std::string& deviceId) {
    int upload = registerTaskQueue(deviceId + QueueSuffix::UPLOAD_FILE, TASK_UPLOAD_FILE);
    post(kUploadFile, upload, new DeviceArgJob{deviceId, -1, upload});
}

void ProcessHelper::startDownloadFile(const std::string& deviceId) {
    int download = registerTaskQueue(deviceId + QueueSuffix::DOWNLOAD_FILE, TASK_DOWNLOAD_FILE);
    post(kDownloadFile, download, new DeviceJob{deviceId, download});
}

// The queue is keyed by device and backup id, so two backups of one device never share a calc
// queue.
void ProcessHelper::startBackupCalcFile(const std::string& deviceId, int backupId) {
    int q = registerTaskQueue(backupQueueName(deviceId, backupId, QueueSuffix::BACKUP_CALC_FILE), TASK_BACKUP_CALC_FILE);
    post(kBackupCalcFile, q, new DeviceArgJob{deviceId, backupId, q});
}

void ProcessHelper::startBackupUploadFile(const std::string& deviceId, int backupId) {
    int q = registerTaskQueue(backupQueueName(deviceId, backupId, QueueSuffix::BACKUP_UPLOAD_FILE),
                              TASK_BACKUP_UPLOAD_FILE);
    post(kBackupUploadFile, q, new DeviceArgJob{deviceId, backupId, q});
}

void ProcessHelper::startUpdateBackupTotalInfo(const std::string& deviceId, int backupId) {
    int q = registerTaskQueue(backupQueueName(deviceId, backupId, QueueSuffix::UPDATE_BACKUP_TOTAL_INFO),
                              TASK_UPDATE_BACKUP_TOTAL_INFO);
    post(kUpdateBackupTotalInfo, q, new BackupQueueJob{q, deviceId, backupId, false});
}

// Reports a change only for an obsolete task whose stored row status now differs from
// expectedStatus. backupRow picks the backup table over the upload table.
bool ProcessHelper::isFileTaskChanged(int taskId, int expectedStatus, const std::string& deviceId,
                                      std::int64_t fileId, bool backupRow) {
    // A task that is not obsolete returns false without reading the store.
    if (!isTaskObsolete(taskId)) return false;
    DBHelper& db = DBHelper::getInstance();
    int status = backupRow ? db.getBackupFileStatus(deviceId, fileId) : db.getUploadFileStatus(deviceId, fileId);
    // For example, with an obsolete task, expected 2 and stored 3, the result is true; with stored
    // 2 it is false.
    return status != expectedStatus;
}
