#include "task/TaskResults.h"
#include "task/TaskFamily.h"

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/dbhelper/DBRecords.h"
#include "task/TaskWindow.h"

#include <functional>

namespace {

// The all-devices window, then the device's own window.
void forWindows(const std::string& deviceId, const std::function<void(TaskWindow&)>& apply)
{
    if (TaskWindow* all = TaskWindow::existingInstance()) apply(*all);
    if (TaskWindow* own = TaskWindow::findDeviceWindow(deviceId)) apply(*own);
}

void forAllDevicesWindow(const std::function<void(TaskWindow&)>& apply)
{
    if (TaskWindow* all = TaskWindow::existingInstance()) apply(*all);
}

void applyRows(TaskPayload& payload, bool countAsNew)
{
    const TaskRowsResult* r = payload.as<TaskRowsResult>();
    if (!r) return;
    forWindows(r->deviceId, [&](TaskWindow& w) {
        w.noteListChanged(r->deviceId, r->kind == 5 ? 1 : r->kind);
        if (r->kind == 1)
            w.insertUploadRows(*r, countAsNew);
        else if (r->kind == 2)
            w.insertDownloadRows(*r, countAsNew);
        else if (r->kind == 5)
            w.insertBackupFileRows(*r, countAsNew);
    });
}

// Statuses a row enters once per change (not per progress step) that move
// it between the toolbar's sums.
bool changesCounts(int32_t status) { return status != 1 && status != 5 && status != 6 && status != 7; }

void markScan(TaskPayload& payload, int32_t backupStatus)
{
    const BackupTaskRef* ref = payload.as<BackupTaskRef>();
    if (!ref) return;
    forAllDevicesWindow([&](TaskWindow& w) {
        if (w.currentPage.facc_id != ref->facc_id || w.currentPage.kind != 4) return;
        if (BackupTaskInfo* task = w.findBackupTaskRow(ref->backup_id)) {
            task->backupStatus = backupStatus;
            w.refreshBackupTaskRow(*task);
        }
    });
}

}  // namespace

void TaskListResultHandlers::showTransferCounts(TaskPayload& payload)
{
    const TaskCountsResult* r = payload.as<TaskCountsResult>();
    if (!r) return;
    forWindows(r->facc_id, [&](TaskWindow& w) { w.onEntryRefreshed(*r); });
    // Backups are not counted on the device menu's transfer-list row.
    TaskFamily::context().menus.showTransferCount(
        r->facc_id, sumUnfinishedCounts(r->counts.uploadCounts) + sumUnfinishedCounts(r->counts.downloadCounts));
}

void TaskListResultHandlers::showTaskPage(TaskPayload& payload)
{
    const TaskPageResult* p = payload.as<TaskPageResult>();
    if (!p) return;
    auto apply = [&](TaskWindow& w) {
        if (!w.acceptsPage(*p)) return;
        switch (p->kind) {
        case 1:
            w.onUploadPageLoaded(*p);
            break;
        case 2:
            w.onDownloadPageLoaded(*p);
            break;
        case 3:
            w.onFinishedPageLoaded(*p);
            break;
        case 4:
            w.onBackupTaskPageLoaded(*p);
            break;
        case 5:
            w.onBackupFilePageLoaded(*p);
            break;
        default:
            break;
        }
    };
    if (p->kind == 4 || p->kind == 5)
        forAllDevicesWindow(apply);
    else
        forWindows(p->facc_id, apply);
}

void TaskListResultHandlers::removeTaskRows(TaskPayload& payload)
{
    const FileTaskIdsJob* job = payload.as<FileTaskIdsJob>();
    if (!job) return;
    // The rows are gone from the store: badges and toolbar are counted again.
    TaskWindow::refreshEntry(job->deviceId);
    forWindows(job->deviceId, [&](TaskWindow& w) {
        if (job->finished) {
            std::vector<FinishedRowKey> keys;
            for (std::size_t i = 0; i < job->fileIds.size(); ++i)
                keys.push_back({job->fileIds[i], i < job->kinds.size() ? job->kinds[i] : job->listKind});
            w.removeFinishedRows(job->deviceId, keys);
        } else if (job->listKind == 1) {
            w.removeUploadRows(job->deviceId, job->fileIds);
        } else if (job->listKind == 2) {
            w.removeDownloadRows(job->deviceId, job->fileIds);
        } else if (job->listKind == 5) {
            w.removeBackupFileRows(job->deviceId, job->backupId, job->fileIds);
        }
    });
}

void TaskListResultHandlers::insertTaskRows(TaskPayload& payload) { applyRows(payload, true); }

void TaskListResultHandlers::appendTaskRows(TaskPayload& payload) { applyRows(payload, false); }

void TaskListResultHandlers::syncTaskPage(TaskPayload& payload)
{
    const TaskPageResult* p = payload.as<TaskPageResult>();
    if (!p) return;
    forWindows(p->facc_id, [&](TaskWindow& w) {
        if (p->kind == 1)
            w.syncUploadPage(*p);
        else if (p->kind == 2)
            w.syncDownloadPage(*p);
        else if (p->kind == 3)
            w.syncFinishedPage(*p);
        else if (p->kind == 5)
            w.syncBackupFilePage(*p);
    });
}

void TaskListResultHandlers::applyPauseResult(TaskPayload& payload)
{
    const FileTaskPauseJob* job = payload.as<FileTaskPauseJob>();
    if (!job) return;
    // Rows that finished or left meanwhile were not paused or started: the
    // store's counts say what happened.
    TaskWindow::refreshEntry(job->facc_id);
    const int32_t status = job->pause ? 2 : (job->kind == 2 ? 8 : 0);
    forWindows(job->facc_id, [&](TaskWindow& w) {
        for (int64_t id : job->ids) {
            if (job->kind == 1)
                w.setUploadRowStatus(job->facc_id, id, status, std::string());
            else if (job->kind == 2)
                w.setDownloadRowStatus(job->facc_id, id, status, std::string());
            else if (job->kind == 5)
                w.setBackupFileRowStatus(job->facc_id, job->backup_id, id, status, std::string());
        }
    });
}

void TaskListResultHandlers::finishPauseAll(TaskPayload& payload)
{
    const PauseAllJob* job = payload.as<PauseAllJob>();
    if (!job) return;
    forWindows(job->facc_id, [&](TaskWindow& w) { w.onBulkOperationDone(job->facc_id, job->kind); });
    TaskWindow::wakeAfterBulkOperation(job->facc_id, job->kind);
}

void TaskListResultHandlers::finishRemoveAll(TaskPayload& payload)
{
    const RemoveAllJob* job = payload.as<RemoveAllJob>();
    if (!job) return;
    forWindows(job->facc_id, [&](TaskWindow& w) { w.onBulkOperationDone(job->facc_id, job->kind); });
    TaskWindow::wakeAfterBulkOperation(job->facc_id, job->kind);
}

void TaskListResultHandlers::markBackupScanDone(TaskPayload& payload) { markScan(payload, BACKUP_STATUS_IDLE); }

void TaskListResultHandlers::markBackupScanning(TaskPayload& payload) { markScan(payload, BACKUP_STATUS_SCANNING); }

void TaskListResultHandlers::showLocateText(TaskPayload& payload)
{
    if (const LocateTaskJob* job = payload.as<LocateTaskJob>())
        forWindows(job->facc_id, [&](TaskWindow& w) { w.onLocateResult(*job); });
}

void TaskListResultHandlers::showBackupTotals(TaskPayload& payload)
{
    if (const BackupTotalsNotice* n = payload.as<BackupTotalsNotice>())
        forAllDevicesWindow(
            [&](TaskWindow& w) { w.onBackupTotalInfo(n->facc_id, n->backup_id, n->total_count, n->total_bytes); });
}

void TaskListResultHandlers::showUploadDeferred(TaskPayload& payload)
{
    const FileTaskDeferred* n = payload.as<FileTaskDeferred>();
    if (!n) return;
    TaskWindow::refreshEntry(n->facc_id);
    forAllDevicesWindow([&](TaskWindow& w) { w.onUploadDeferred(n->facc_id, n->file_id); });
}

void TaskListResultHandlers::showReuploadReset(TaskPayload& payload)
{
    const std::string* id = payload.as<std::string>();
    const DeviceQueueJob* job = payload.as<DeviceQueueJob>();
    const std::string deviceId = id ? *id : job ? job->deviceId : std::string();
    if (deviceId.empty()) return;
    TaskWindow::refreshEntry(deviceId);
    forAllDevicesWindow([&](TaskWindow& w) { w.onFailedUploadsReset(deviceId); });
}

void TaskListResultHandlers::updateFileTask(TaskPayload& payload)
{
    const FileTaskUpdate* u = payload.as<FileTaskUpdate>();
    if (!u) return;
    const std::string& d = u->deviceId;
    const int64_t done = u->transferredBytes, total = u->fileBytes;
    if (u->status == 7) {
        TaskWindow::refreshEntry(d);
        if (u->kind == 5) ProcessHelper::getInstance().startUpdateBackupTotalInfo(d, u->backupId);
    } else if (changesCounts(u->status)) {
        // A row that failed, paused or waits again changes what the toolbar
        // offers, also for a device or list that is not on show.
        TaskWindow::refreshEntry(d);
    }
    forWindows(d, [&](TaskWindow& w) {
        switch (u->status) {
        case 7:
            w.noteListChanged(d, u->kind == 5 ? 1 : u->kind);
            w.noteListChanged(d, 3);
            if (u->kind == 1)
                w.removeUploadRows(d, {u->fileId});
            else if (u->kind == 2)
                w.removeDownloadRows(d, {u->fileId});
            else if (u->kind == 5) {
                w.removeBackupFileRows(d, u->backupId, {u->fileId});
                w.onBackupFileFinished(u->backupId);
            }
            w.onTaskFinished(d, u->kind, u->fileId);
            break;
        case 1:
            if (u->kind == 1)
                w.setUploadRowHashed(d, u->fileId, total);
            else if (u->kind == 5)
                w.setBackupFileRowHashed(d, u->backupId, u->fileId, total);
            break;
        case 6:
            if (u->kind == 1)
                w.setUploadRowProgress(d, u->fileId, done, total, false);
            else if (u->kind == 2)
                w.setDownloadRowProgress(d, u->fileId, done, total);
            else if (u->kind == 5)
                w.setBackupFileRowProgress(d, u->backupId, u->fileId, done, total);
            break;
        case 5:
            if (u->kind == 1) w.setUploadRowProgress(d, u->fileId, done, total, true);
            break;
        default:
            if (u->kind == 1)
                w.setUploadRowStatus(d, u->fileId, u->status, u->errorMessage);
            else if (u->kind == 2)
                w.setDownloadRowStatus(d, u->fileId, u->status, u->errorMessage);
            else if (u->kind == 5)
                w.setBackupFileRowStatus(d, u->backupId, u->fileId, u->status, u->errorMessage);
            break;
        }
    });
}

void TaskListResultHandlers::removeBackupTaskRows(TaskPayload& payload)
{
    if (const BackupTaskIdsJob* job = payload.as<BackupTaskIdsJob>())
        forWindows(job->facc_id, [&](TaskWindow& w) { w.removeBackupTaskRows(job->facc_id, job->backup_ids); });
}
