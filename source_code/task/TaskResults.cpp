/*
 * Applies finished engine results to the transfer-list windows. routeResults binds each result key
 * to one handler. Most handlers pass their record to the all-devices window and then to the
 * device's own window, if it has one. Backup pages, backup scans, backup totals, deferred uploads
 * and re-upload resets go to the all-devices window only. Handlers whose result changes stored
 * statuses call TaskWindow::refreshEntry first, so badges and toolbar sums are recounted from the
 * store, and then patch rows in place.
 */
#include "task/TaskResults.h"
#include "task/TaskFamily.h"

#include "engine/ProcessHelper.h"
#include "dispatch/ProcessUIHelper.h"
#include "store/DBRecords.h"
#include "task/TaskWindow.h"

#include <functional>

namespace {

// The all-devices window, then the device's own window.
void forWindows(const std::string& deviceId, const std::function<void(TaskWindow&)>& apply)
{
    // The same callback runs on both windows, the all-devices one first. Either window may be
    // absent and is then skipped, so a result with no open window does nothing here.
    if (TaskWindow* all = TaskWindow::existingInstance()) apply(*all);
    if (TaskWindow* own = TaskWindow::findDeviceWindow(deviceId)) apply(*own);
}

// Used by results that only the all-devices window handles: backup pages, scans and totals,
// deferred uploads and re-upload resets.
void forAllDevicesWindow(const std::function<void(TaskWindow&)>& apply)
{
    if (TaskWindow* all = TaskWindow::existingInstance()) apply(*all);
}

void applyRows(const TaskRowsResult& r, bool countAsNew)
{
    // countAsNew is passed on to the window's insert, where it decides whether the page total
    // grows by the record count.
    forWindows(r.deviceId, [&](TaskWindow& w) {
        // Backup-file rows are noted as a change of the upload list, matching how updateFileTask
        // notes finished backup files. Any kind other than the three below is only noted, and no
        // rows are inserted.
        w.noteListChanged(r.deviceId, r.kind == TASK_LIST_KIND_BACKUP_FILES ? TASK_LIST_KIND_UPLOAD : r.kind);
        if (r.kind == TASK_LIST_KIND_UPLOAD)
            w.insertUploadRows(r, countAsNew);
        else if (r.kind == TASK_LIST_KIND_DOWNLOAD)
            w.insertDownloadRows(r, countAsNew);
        else if (r.kind == TASK_LIST_KIND_BACKUP_FILES)
            w.insertBackupFileRows(r, countAsNew);
    });
}

// Statuses a row enters once per change (not per progress step) that move
// it between the toolbar's sums.
bool changesCounts(int32_t status)
{
    // Hashing, hashed and transferring repeat on every progress step. Finished has its own branch
    // in updateFileTask. Every other status triggers a recount.
    return status != TRANSFER_STATUS_HASHED && status != TRANSFER_STATUS_HASHING &&
           status != TRANSFER_STATUS_TRANSFERRING && status != TRANSFER_STATUS_FINISHED;
}

void markScan(const BackupTaskRef& ref, int32_t backupStatus)
{
    // Backup task rows are patched only while the all-devices window shows the backup task list of
    // the ref's device. Otherwise the notice is dropped and no row is touched.
    forAllDevicesWindow([&](TaskWindow& w) {
        if (w.currentPage.facc_id != ref.facc_id || w.currentPage.kind != TASK_LIST_KIND_BACKUP_TASKS) return;
        if (BackupTaskInfo* task = w.findBackupTaskRow(ref.backup_id)) {
            task->backupStatus = backupStatus;
            w.refreshBackupTaskRow(*task);
        }
    });
}

}  // namespace

void TaskListResultHandlers::routeResults(ResultRoutes& routes)
{
    // Each key maps to exactly one member handler called on this object. Pause-all and remove-all
    // have separate keys and handlers, but both handlers do the same two steps.
    routes.route<&TaskListResultHandlers::updateFileTask>(kFileTaskChanged, *this);
    routes.route<&TaskListResultHandlers::showTransferCounts>(kTransferCounts, *this);
    routes.route<&TaskListResultHandlers::showTaskPage>(kTaskPageLoaded, *this);
    routes.route<&TaskListResultHandlers::syncTaskPage>(kTaskPageReloaded, *this);
    routes.route<&TaskListResultHandlers::insertTaskRows>(kFileTasksAdded, *this);
    routes.route<&TaskListResultHandlers::appendTaskRows>(kTaskRowsFetched, *this);
    routes.route<&TaskListResultHandlers::removeTaskRows>(kFileTasksDeleted, *this);
    routes.route<&TaskListResultHandlers::applyPauseResult>(kFileTasksPaused, *this);
    routes.route<&TaskListResultHandlers::finishPauseAll>(kAllPaused, *this);
    routes.route<&TaskListResultHandlers::finishRemoveAll>(kAllRemoved, *this);
    routes.route<&TaskListResultHandlers::markBackupScanning>(kBackupScanStarted, *this);
    routes.route<&TaskListResultHandlers::markBackupScanDone>(kBackupScanDone, *this);
    routes.route<&TaskListResultHandlers::showBackupTotals>(kBackupTotals, *this);
    routes.route<&TaskListResultHandlers::showLocateText>(kTaskLocated, *this);
    routes.route<&TaskListResultHandlers::showUploadDeferred>(kUploadDeferred, *this);
    routes.route<&TaskListResultHandlers::showReuploadReset>(kReuploadReset, *this);
    routes.route<&TaskListResultHandlers::removeBackupTaskRows>(kBackupTasksDeleted, *this);
}

void TaskListResultHandlers::showTransferCounts(TaskCountsResult& r)
{
    // Both windows receive the full counts. The device menu shows only unfinished uploads plus
    // unfinished downloads.
    forWindows(r.facc_id, [&](TaskWindow& w) { w.onEntryRefreshed(r); });
    // Backups are not counted on the device menu's transfer-list row.
    TaskFamily::context().menus.showTransferCount(
        r.facc_id, sumUnfinishedCounts(r.counts.uploadCounts) + sumUnfinishedCounts(r.counts.downloadCounts));
}

void TaskListResultHandlers::showTaskPage(TaskPageResult& p)
{
    auto apply = [&](TaskWindow& w) {
        // A window whose acceptsPage rejects the page is left untouched, whatever its kind.
        if (!w.acceptsPage(p)) return;
        switch (p.kind) {
        case TASK_LIST_KIND_UPLOAD:
            w.onUploadPageLoaded(p);
            break;
        case TASK_LIST_KIND_DOWNLOAD:
            w.onDownloadPageLoaded(p);
            break;
        case TASK_LIST_KIND_FINISHED:
            w.onFinishedPageLoaded(p);
            break;
        case TASK_LIST_KIND_BACKUP_TASKS:
            w.onBackupTaskPageLoaded(p);
            break;
        case TASK_LIST_KIND_BACKUP_FILES:
            w.onBackupFilePageLoaded(p);
            break;
        // Pages of any other kind are ignored.
        default:
            break;
        }
    };
    // Backup task and backup file pages reach the all-devices window only; other pages reach both
    // windows.
    if (p.kind == TASK_LIST_KIND_BACKUP_TASKS || p.kind == TASK_LIST_KIND_BACKUP_FILES)
        forAllDevicesWindow(apply);
    else
        forWindows(p.facc_id, apply);
}

void TaskListResultHandlers::removeTaskRows(FileTaskIdsJob& job)
{
    // The rows are gone from the store: badges and toolbar are counted again.
    TaskWindow::refreshEntry(job.deviceId);
    forWindows(job.deviceId, [&](TaskWindow& w) {
        // Finished-list deletions may mix kinds, so each id is paired with its own kind. When
        // kinds is shorter, listKind fills the gap: 3 ids with 1 kind give kinds[0], listKind,
        // listKind.
        if (job.finished) {
            std::vector<FinishedRowKey> keys;
            for (std::size_t i = 0; i < job.fileIds.size(); ++i)
                keys.push_back({job.fileIds[i], i < job.kinds.size() ? job.kinds[i] : job.listKind});
            w.removeFinishedRows(job.deviceId, keys);
        } else if (job.listKind == TASK_LIST_KIND_UPLOAD) {
            w.removeUploadRows(job.deviceId, job.fileIds);
        } else if (job.listKind == TASK_LIST_KIND_DOWNLOAD) {
            w.removeDownloadRows(job.deviceId, job.fileIds);
        } else if (job.listKind == TASK_LIST_KIND_BACKUP_FILES) {
            w.removeBackupFileRows(job.deviceId, job.backupId, job.fileIds);
        }
    });
}

// Announced rows are new in the store, so the page total grows by their count.
void TaskListResultHandlers::insertTaskRows(TaskRowsResult& rows) { applyRows(rows, true); }

// Fetched rows only fill the table; the page total is left as it is.
void TaskListResultHandlers::appendTaskRows(TaskRowsResult& rows) { applyRows(rows, false); }

void TaskListResultHandlers::syncTaskPage(TaskPageResult& p)
{
    forWindows(p.facc_id, [&](TaskWindow& w) {
        // Backup task pages are not merged here, so a reload of that kind does nothing.
        if (p.kind == TASK_LIST_KIND_UPLOAD)
            w.syncUploadPage(p);
        else if (p.kind == TASK_LIST_KIND_DOWNLOAD)
            w.syncDownloadPage(p);
        else if (p.kind == TASK_LIST_KIND_FINISHED)
            w.syncFinishedPage(p);
        else if (p.kind == TASK_LIST_KIND_BACKUP_FILES)
            w.syncBackupFilePage(p);
    });
}

void TaskListResultHandlers::applyPauseResult(FileTaskPauseJob& job)
{
    // Rows that finished or left meanwhile were not paused or started: the
    // store's counts say what happened.
    TaskWindow::refreshEntry(job.facc_id);
    // Pausing sets paused. Resuming sets waiting-download for downloads and plain waiting for
    // uploads and backup files, e.g. a resumed download becomes TRANSFER_STATUS_WAITING_DOWNLOAD.
    const int32_t status = job.pause ? TRANSFER_STATUS_PAUSED
                                     : (job.kind == TASK_LIST_KIND_DOWNLOAD ? TRANSFER_STATUS_WAITING_DOWNLOAD
                                                                            : TRANSFER_STATUS_WAITING);
    forWindows(job.facc_id, [&](TaskWindow& w) {
        for (int64_t id : job.ids) {
            if (job.kind == TASK_LIST_KIND_UPLOAD)
                w.setUploadRowStatus(job.facc_id, id, status, std::string());
            else if (job.kind == TASK_LIST_KIND_DOWNLOAD)
                w.setDownloadRowStatus(job.facc_id, id, status, std::string());
            else if (job.kind == TASK_LIST_KIND_BACKUP_FILES)
                w.setBackupFileRowStatus(job.facc_id, job.backup_id, id, status, std::string());
        }
    });
}

void TaskListResultHandlers::finishPauseAll(PauseAllJob& job)
{
    // Windows are told the bulk operation is done before wakeAfterBulkOperation runs for the same
    // device and kind.
    forWindows(job.facc_id, [&](TaskWindow& w) { w.onBulkOperationDone(job.facc_id, job.kind); });
    TaskWindow::wakeAfterBulkOperation(job.facc_id, job.kind);
}

void TaskListResultHandlers::finishRemoveAll(RemoveAllJob& job)
{
    forWindows(job.facc_id, [&](TaskWindow& w) { w.onBulkOperationDone(job.facc_id, job.kind); });
    TaskWindow::wakeAfterBulkOperation(job.facc_id, job.kind);
}

// Scan results only set the backup task row's status: idle when the scan is done, scanning when it
// starts.
void TaskListResultHandlers::markBackupScanDone(BackupTaskRef& ref) { markScan(ref, BACKUP_STATUS_IDLE); }

void TaskListResultHandlers::markBackupScanning(BackupTaskRef& ref) { markScan(ref, BACKUP_STATUS_SCANNING); }

void TaskListResultHandlers::showLocateText(LocateTaskJob& job)
{
    forWindows(job.facc_id, [&](TaskWindow& w) { w.onLocateResult(job); });
}

void TaskListResultHandlers::showBackupTotals(BackupTotalsNotice& n)
{
    forAllDevicesWindow(
            [&](TaskWindow& w) { w.onBackupTotalInfo(n.facc_id, n.backup_id, n.total_count, n.total_bytes); });
}

void TaskListResultHandlers::showUploadDeferred(FileTaskDeferred& n)
{
    // Counts are refreshed even when no window shows the row, so badges stay right.
    TaskWindow::refreshEntry(n.facc_id);
    forAllDevicesWindow([&](TaskWindow& w) { w.onUploadDeferred(n.facc_id, n.file_id); });
}

void TaskListResultHandlers::showReuploadReset(std::string& deviceId)
{
    // An empty device id is dropped: no recount and no window change.
    if (deviceId.empty()) return;
    TaskWindow::refreshEntry(deviceId);
    forAllDevicesWindow([&](TaskWindow& w) { w.onFailedUploadsReset(deviceId); });
}

void TaskListResultHandlers::updateFileTask(FileTaskUpdate& u)
{
    const std::string& d = u.deviceId;
    const int64_t done = u.transferredBytes, total = u.fileBytes;
    // A finished file always triggers a recount. A finished backup file also asks the engine for
    // fresh backup totals for that task.
    if (u.status == TRANSFER_STATUS_FINISHED) {
        TaskWindow::refreshEntry(d);
        if (u.kind == TASK_LIST_KIND_BACKUP_FILES) TaskFamily::context().engine.startUpdateBackupTotalInfo(d, u.backupId);
    } else if (changesCounts(u.status)) {
        // A row that failed, paused or waits again changes what the toolbar
        // offers, also for a device or list that is not on show.
        TaskWindow::refreshEntry(d);
    }
    // Each window filters by device and list itself, so a notice for a list not on show only
    // updates what that window keeps.
    forWindows(d, [&](TaskWindow& w) {
        switch (u.status) {
        case TRANSFER_STATUS_FINISHED:
            // The file leaves its source list (backup files count under uploads) and joins the
            // finished list, so both lists are noted as changed.
            w.noteListChanged(d, u.kind == TASK_LIST_KIND_BACKUP_FILES ? TASK_LIST_KIND_UPLOAD : u.kind);
            w.noteListChanged(d, TASK_LIST_KIND_FINISHED);
            if (u.kind == TASK_LIST_KIND_UPLOAD)
                w.removeUploadRows(d, {u.fileId});
            else if (u.kind == TASK_LIST_KIND_DOWNLOAD)
                w.removeDownloadRows(d, {u.fileId});
            else if (u.kind == TASK_LIST_KIND_BACKUP_FILES) {
                w.removeBackupFileRows(d, u.backupId, {u.fileId});
                // Backup-file rows are removed by device, backup id and file id; the window is
                // then told a file of that task finished.
                w.onBackupFileFinished(u.backupId);
            }
            w.onTaskFinished(d, u.kind, u.fileId);
            break;
        // Hashed sets the row's real size and resets progress. Downloads have no hashed branch.
        case TRANSFER_STATUS_HASHED:
            if (u.kind == TASK_LIST_KIND_UPLOAD)
                w.setUploadRowHashed(d, u.fileId, total);
            else if (u.kind == TASK_LIST_KIND_BACKUP_FILES)
                w.setBackupFileRowHashed(d, u.backupId, u.fileId, total);
            break;
        // done and total are passed as received; a total of 0 keeps the row's old size further
        // down.
        case TRANSFER_STATUS_TRANSFERRING:
            if (u.kind == TASK_LIST_KIND_UPLOAD)
                w.setUploadRowProgress(d, u.fileId, done, total, false);
            else if (u.kind == TASK_LIST_KIND_DOWNLOAD)
                w.setDownloadRowProgress(d, u.fileId, done, total);
            else if (u.kind == TASK_LIST_KIND_BACKUP_FILES)
                w.setBackupFileRowProgress(d, u.backupId, u.fileId, done, total);
            break;
        // Only upload rows show hashing progress. Other kinds ignore it.
        case TRANSFER_STATUS_HASHING:
            if (u.kind == TASK_LIST_KIND_UPLOAD) w.setUploadRowProgress(d, u.fileId, done, total, true);
            break;
        // Every other status goes to the row's status setter along with the notice's error
        // message.
        default:
            if (u.kind == TASK_LIST_KIND_UPLOAD)
                w.setUploadRowStatus(d, u.fileId, u.status, u.errorMessage);
            else if (u.kind == TASK_LIST_KIND_DOWNLOAD)
                w.setDownloadRowStatus(d, u.fileId, u.status, u.errorMessage);
            else if (u.kind == TASK_LIST_KIND_BACKUP_FILES)
                w.setBackupFileRowStatus(d, u.backupId, u.fileId, u.status, u.errorMessage);
            break;
        }
    });
}

void TaskListResultHandlers::removeBackupTaskRows(BackupTaskIdsJob& job)
{
    // Removed backup tasks leave both windows' backup task lists by device and backup id.
    forWindows(job.facc_id, [&](TaskWindow& w) { w.removeBackupTaskRows(job.facc_id, job.backup_ids); });
}
