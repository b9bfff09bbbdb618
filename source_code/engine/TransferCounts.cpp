// Transfer counts: one device's rows by status, then the unfinished rows of
// every bound device.

#include <set>
#include "engine/ResultKinds.h"

#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "store/DBHelper.h"

// Counts one device's transfer rows by status and sends them as kTransferCounts, then sums the
// unfinished upload, download and backup-file rows of every listed device and sends that as
// kRunningTaskCount. The obsolete check runs after the first database read, so a job overtaken by
// a newer payload on its queue sends neither result.
void ProcessHelper::refreshEntryMain(DeviceQueueJob& job) {
    DBHelper& db = DBHelper::getInstance();
    TransferStatusCounts counts = db.getTransferStatusCounts(job.deviceId);
    if (isTaskObsolete(job.queueId)) return;
    auto result = std::make_unique<TaskCountsResult>();
    result->facc_id = job.deviceId;
    result->counts = counts;
    send(kTransferCounts, std::move(result));

    // The device list is copied under its lock before any counting.
    std::set<std::string> devices;
    const Json::Value list = getFriendList();
    if (list.isArray())
        for (const Json::Value& e : list)
            if (JsonInt(e, "accountType", 0) == ACCOUNT_TYPE_DEVICE) {
                const std::string id = JsonText(e, "faccid");
                // The set drops repeated ids and skips empty ones, so each device is counted once.
                if (!id.empty()) devices.insert(id);
            }
    std::int64_t total = 0;
    for (const std::string& id : devices) {
        const TransferStatusCounts c = db.getTransferStatusCounts(id);
        // Uploads {finished: 3, failed: 2} and downloads {running: 1} add 3 to the total.
        for (const auto& [status, n] : c.uploadCounts)
            if (status != TRANSFER_STATUS_FINISHED) total += n;
        for (const auto& [status, n] : c.downloadCounts)
            if (status != TRANSFER_STATUS_FINISHED) total += n;
        for (const auto& [backup, byStatus] : c.backupFileCounts)
            for (const auto& [status, n] : byStatus)
                if (status != TRANSFER_STATUS_FINISHED) total += n;
    }
    // When no device is listed, the total sent is 0.
    send(kRunningTaskCount, new std::int64_t(total));
}
