// Download intake (TASK_ADD_DOWNLOAD) and the wake-up of a device's whole
// download pipeline.

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/TransferRecords.h"
#include "helper/dbhelper/DBHelper.h"

void ProcessHelper::addDownloadMain(AddDownloadJob& job) {
    // The device's download stop mark is cleared before any rows are added.
    transfers_.stopMarker().clearDownloadsFor(job.facc_id);

    DBHelper& db = DBHelper::getInstance();
    DownloadRequest request;
    request.faccId = job.facc_id;
    request.source = job.source;
    request.localFolder = job.local_folder;
    request.items = job.folders;
    db.addDownloadFolders(request);
    // The same request is reused, so the files share the folders' device, source and local folder.
    request.items = job.files;
    db.addDownloadFiles(request);

    if (!job.files.empty()) postRefreshEntry(job.facc_id);
    // The folder worker's queue is keyed by the device id plus the suffix, and the posted
    // DeviceJob carries that queue's id.
    int q = registerTaskQueue(job.facc_id + QueueSuffix::CREATE_DOWNLOAD_FOLDER, TASK_CREATE_DOWNLOAD_FOLDER);
    postTask(q, new DeviceJob{job.facc_id, q});
    startDownloadFile(job.facc_id);
}

void ProcessHelper::startDownloadTasks(const std::string& deviceId) {
    // This is the same wake-up as in addDownloadMain, except that the file downloader starts
    // before the folder worker is posted.
    startDownloadFile(deviceId);
    int q = registerTaskQueue(deviceId + QueueSuffix::CREATE_DOWNLOAD_FOLDER, TASK_CREATE_DOWNLOAD_FOLDER);
    postTask(q, new DeviceJob{deviceId, q});
}
