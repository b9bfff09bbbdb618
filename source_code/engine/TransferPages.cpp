// Transfer-list pages and rows: a page with its list's total, the same page
// again, and a few rows at the end of a shown page.

#include "engine/TransferJobs.h"
#include "engine/ResultKinds.h"

#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "store/DBHelper.h"

namespace {

// Only the low 32 bits of a limit reach the store.
std::int32_t low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// The result echoes the request's device, backup, kind, offset and limit, so the list can tell
// which page it answers; only the one row vector that matches the kind is filled.
std::unique_ptr<TaskPageResult> pageOf(const TaskPageRequest& rq, bool withTotal) {
    auto result = std::make_unique<TaskPageResult>();
    result->facc_id = rq.facc_id;
    result->backup_id = rq.backup_id;
    result->kind = rq.kind;
    result->offset = rq.offset;
    result->limit = rq.limit;
    DBHelper& db = DBHelper::getInstance();
    // Only the low 32 bits of the limit reach the store: a limit of 4294967301 (2^32 + 5) reads 5
    // rows.
    const std::int32_t limit = low32(rq.limit);
    // An unknown kind falls to default and sends an empty page with total 0.
    switch (rq.kind) {
    case TASK_LIST_KIND_UPLOAD:
        result->uploads = db.getUploadFiles(rq.facc_id, rq.offset, limit);
        if (withTotal) result->total = db.countUnfinishedUploads(rq.facc_id);
        break;
    case TASK_LIST_KIND_DOWNLOAD:
        result->downloads = db.getDownloadFiles(rq.facc_id, rq.offset, limit);
        if (withTotal) result->total = db.countUnfinishedDownloads(rq.facc_id);
        break;
    case TASK_LIST_KIND_FINISHED:
        result->history = db.getTransferHistory(rq.facc_id, rq.offset, limit);
        if (withTotal) result->total = db.countFinishedTransfers(rq.facc_id);
        break;
    case TASK_LIST_KIND_BACKUP_TASKS:
        // Backup tasks are read only with the total, so a reload of this kind sends no rows;
        // offset and limit are not used, and the total counts backup ids.
        if (withTotal) {
            result->backupTasks = db.getBackupTasks(rq.facc_id);
            result->total = static_cast<std::int64_t>(db.getBackupIds(rq.facc_id).size());
        }
        break;
    case TASK_LIST_KIND_BACKUP_FILES:
        result->backupFiles = db.getBackupFiles(rq.facc_id, rq.backup_id, rq.offset, limit);
        if (withTotal) result->total = db.countUnfinishedBackupFiles(rq.facc_id, rq.backup_id);
        break;
    default:
        break;
    }
    return result;
}

}  // namespace

void TransferPages::loadTaskPageMain(TaskPageRequest& request) {
    auto result = pageOf(request, true);
    // The store is read first and the result is dropped unsent when a newer page load has
    // superseded this one meanwhile.
    if (ph_.isTaskObsolete(TASK_LOAD_TASK_PAGE)) return;
    ph_.send(kTaskPageLoaded, std::move(result), LINK_GROUP_TASK_LIST);
}

void TransferPages::reloadTaskPageMain(TaskPageRequest& request) {
    auto result = pageOf(request, false);
    if (ph_.isTaskObsolete(TASK_RELOAD_TASK_PAGE)) return;
    // Sent without a link group, unlike a first load.
    ph_.send(kTaskPageReloaded, std::move(result));
}

void TransferPages::fetchTaskRowsMain(TaskRowsRequest& request) {
    auto result = std::make_unique<TaskRowsResult>();
    result->deviceId = request.facc_id;
    result->kind = request.kind;
    // A backup id is sent back only for backup-file rows, otherwise -1.
    result->backupId = request.kind == TASK_LIST_KIND_BACKUP_FILES ? request.backup_id : -1;
    DBHelper& db = DBHelper::getInstance();
    const std::int32_t window = low32(request.window);
    // The last `count` rows of the window: offset 200, window 100, count 20 gives 280 as the
    // start, which only the backup-file read uses.
    const std::int64_t shifted = request.offset + (request.window - request.count);
    switch (request.kind) {
    case TASK_LIST_KIND_UPLOAD:
        result->uploadFiles = db.getUploadFilePage(request.facc_id, request.offset, window, request.count,
                                                   request.from_end);
        // Only upload rows carry from_end back in flag.
        result->flag = request.from_end;
        break;
    case TASK_LIST_KIND_DOWNLOAD:
        result->downloadFiles = db.getDownloadFilePage(request.facc_id, request.offset, window, request.count);
        break;
    case TASK_LIST_KIND_FINISHED:
        result->historyItems = db.getTransferHistoryPage(request.facc_id, request.offset, window, request.count);
        break;
    case TASK_LIST_KIND_BACKUP_FILES:
        result->backupFiles = db.getBackupFiles(request.facc_id, request.backup_id, shifted, request.count);
        break;
    default:
        break;
    }
    // Rows read for a stopped task are dropped unsent.
    if (ph_.engine().isTaskStopped(TASK_FETCH_TASK_ROWS)) return;
    ph_.send(kTaskRowsFetched, std::move(result));
}
