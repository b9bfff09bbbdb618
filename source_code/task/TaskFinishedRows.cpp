// The finished list (kind 3), newest first, and the list of a device's
// automatic backup tasks (kind 4) with the notices of the backup engine.
#include "engine/TransferRoutes.h"
#include "task/TaskFamily.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "store/DBHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"
#include "task/TaskWidgets.h"
#include "task/TaskWindow.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/PageUI.h"

#include <algorithm>

namespace {

// Capacity of the finished table. onTaskFinished trims the bottom row once putting a new row on
// top pushes the table past it.
constexpr std::size_t kPageRows = TRANSFER_LIST_PAGE_SIZE;

// The key is the file id plus a tag. Uploads take tag 1 and downloads tag 2, so an upload and a
// download with the same file id get different keys. Any other kind keys on the backup file's id
// with its own kind as the tag.
FinishedRowKey keyOf(const TransferHistoryItem& item)
{
    switch (item.kind) {
    case TASK_LIST_KIND_UPLOAD:
        return {item.uploadFile.fileId, 1};
    case TASK_LIST_KIND_DOWNLOAD:
        return {item.downloadFile.fileId, 2};
    default:
        return {item.backupFile.fileId, item.kind};
    }
}

// An upload whose backup id is not -1 reads as a backup. For other uploads, a zero transfer offset
// picks a text of its own instead of the ordinary upload text.
const wchar_t* stateText(const TransferHistoryItem& item)
{
    if (item.kind == TASK_LIST_KIND_UPLOAD) {
        if (item.uploadFile.backupId != -1) return L"  备份完成";
        return item.uploadFile.transferOffset == 0 ? L"  秒传完成" : L"  上传完成";
    }
    return item.kind == TASK_LIST_KIND_DOWNLOAD ? L"  下载完成" : L"  备份完成";
}

// Builds a new grey, left-aligned label. Every caller passes it straight to addCell.
CLabelUI* greyLabel(const std::wstring& text)
{
    auto* label = new CLabelUI();
    styleLabel(label, 2, 0xFF868686, "left");
    label->SetText(text.c_str());
    return label;
}

// Sets the disabled flag and then repaints at once, so the name shows its disabled look as soon as
// the row is built.
void disableName(CommonTableName* name)
{
    name->nameButton->disabled = true;
    name->nameButton->PaintDisabled();
}

// Asks for the finished list again at the current offset, with backup id -1. A pager page size of
// zero or less falls back to TRANSFER_LIST_PAGE_SIZE. Unlike requestPage, this uses
// LINK_GROUP_NONE and leaves `wanted` untouched.
void postFinishedReload(TaskWindow& w)
{
    const int64_t pageSize = w.pager->pageSize > 0 ? w.pager->pageSize : TRANSFER_LIST_PAGE_SIZE;
    TaskFamily::context().engine.post(kReloadTaskPage, new TaskPageRequest{w.currentPage.facc_id, -1, 3, w.pageStart(), pageSize},
        LINK_GROUP_NONE);
}

// Erases only the first history entry with a matching key. A key that isn't present leaves the
// page as it was.
void dropHistoryItem(TaskPageResult& page, const FinishedRowKey& key)
{
    auto it = std::find_if(page.history.begin(), page.history.end(),
                           [&](const TransferHistoryItem& i) { return keyOf(i) == key; });
    if (it != page.history.end()) page.history.erase(it);
}

// A status missing from the map reads as zero, and find leaves the map unchanged.
int64_t countOf(const std::map<int32_t, int64_t>& m, int32_t status)
{
    auto it = m.find(status);
    return it == m.end() ? 0 : it->second;
}

// snprintf cuts the result off at 159 bytes plus the terminator. The UTF-8 text is then widened.
std::wstring formatted(const char* format, auto... args)
{
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return Utf8ToWide(text);
}

}  // namespace

// ----- finished list -----

void TaskWindow::addFinishedRow(const std::string& deviceId, bool append, const TransferHistoryItem& item)
{
    // Starts from the backup file's fields. Only uploads and downloads replace them below, so
    // every other kind reads backupFile.
    const std::wstring* path = &item.backupFile.localPath;
    int64_t bytes = item.backupFile.fileBytes, finishedAt = item.backupFile.finishTimestamp;
    if (item.kind == TASK_LIST_KIND_UPLOAD) {
        path = &item.uploadFile.localPath;
        bytes = item.uploadFile.fileBytes;
        finishedAt = item.uploadFile.finishTimestamp;
    } else if (item.kind == TASK_LIST_KIND_DOWNLOAD) {
        path = &item.downloadFile.localPath;
        bytes = item.downloadFile.fileBytes;
        finishedAt = item.downloadFile.finishTimestamp;
    }
    // append adds at the bottom, in the order a loaded page arrives. Otherwise the row goes on top
    // as the newest. An empty table has no front row, so it adds instead.
    CommonTableRow* row = (append || finishedTable->rows.empty())
                              ? finishedTable->addRow()
                              : finishedTable->insertRowBefore(finishedTable->rows.front());
    const FinishedRowKey key = keyOf(item);
    // Later finish, removal, sync and locate events find this row only through this key-to-row
    // map.
    finishedRows.insert(key, row);
    // Cells go in the order name, size, finish time, state, operations. onLocateResult expects the
    // operations cell at index 4.
    auto* name = new CommonTableName();
    finishedTable->addCell(row, name);
    name->setName(GetFileName(*path, L'/'), true);
    disableName(name);
    auto* size = new CommonTableBytes();
    finishedTable->addCell(row, size);
    // A finished file shows as fully transferred: done and total bytes are the same count.
    size->totalBytes = size->doneBytes = bytes;
    size->updateText();
    finishedTable->addCell(row, greyLabel(L"  " + FormatDateTime(finishedAt)));
    finishedTable->addCell(row, greyLabel(stateText(item)));
    auto* ops = new TaskOperations();
    finishedTable->addCell(row, ops);
    ops->devkey = deviceId;
    ops->fileId = key.fileId;
    // Only backup-file items pass a backup id on to the operations cell; every other kind gets -1.
    ops->backupId = item.kind == TASK_LIST_KIND_BACKUP_FILES ? item.backupFile.backupId : -1;
    ops->kind = item.kind;
    ops->finished = true;
    ops->showForStatus(7);
    updateToolbar();
}

void TaskWindow::onFinishedPageLoaded(const TaskPageResult& page)
{
    // Keeps the page as currentPage. Later events edit its history and total so they stay in step
    // with the table rows.
    currentPage = page;
    // Table and key map are cleared together, so no row pointer outlives its row.
    finishedTable->clear();
    finishedRows.clear();
    loadingPanel->SetVisible(false);
    finishedTable->SetVisible(true);
    for (const TransferHistoryItem& item : page.history) addFinishedRow(page.facc_id, true, item);
    showListPanel(TASK_LIST_KIND_FINISHED);
}

void TaskWindow::onTaskFinished(const std::string& deviceId, int32_t kind, int64_t fileId)
{
    // Only the finished list of the same device reacts; every other list ignores the event.
    if (deviceId != currentPage.facc_id || currentPage.kind != TASK_LIST_KIND_FINISHED) return;
    // Past the first page, an item added at the top shifts every later page. So the page is
    // reloaded from the store instead of patched.
    if (pageStart() != 0) {
        postFinishedReload(*this);
    } else {
        TransferHistoryItem item;
        item.kind = kind;
        DBHelper& db = TaskFamily::context().store;
        // Reads the finished file back from the store, picked by kind. If the read fails, the
        // method returns before the total is counted up.
        const bool read = kind == TASK_LIST_KIND_UPLOAD   ? db.getUploadFile(deviceId, fileId, &item.uploadFile)
                          : kind == TASK_LIST_KIND_DOWNLOAD ? db.getDownloadFile(deviceId, fileId, &item.downloadFile)
                                      : db.getBackupFile(deviceId, fileId, &item.backupFile);
        if (!read) return;
        // A row already listed (a page read after the row finished) moves
        // to the top instead of showing twice.
        CommonTableRow* old = nullptr;
        if (finishedRows.findValue(keyOf(item), old)) {
            finishedRows.eraseByValue(old);
            finishedTable->removeRow(old);
            dropHistoryItem(currentPage, keyOf(item));
            currentPage.total -= 1;
        }
        addFinishedRow(deviceId, false, item);
        // History stays parallel to the table, with the newest item at the front.
        currentPage.history.insert(currentPage.history.begin(), item);
    }
    // With a page of 50 rows, the prepended row makes 51. The bottom row and the last history item
    // are dropped, so the page shows 50 again.
    if (finishedTable->rows.size() > kPageRows) {
        CommonTableRow* last = finishedTable->rows.back();
        finishedRows.eraseByValue(last);
        finishedTable->removeRow(last);
        if (!currentPage.history.empty()) currentPage.history.pop_back();
    }
    // In the moved-row case, the earlier minus one balances this, so the total stays the same. In
    // the reload case, the reply replaces currentPage anyway.
    currentPage.total += 1;
    showListPanel(TASK_LIST_KIND_FINISHED);
}

void TaskWindow::syncFinishedPage(const TaskPageResult& p)
{
    // Only a page for the same device and list kind as the one on show is merged.
    if (p.facc_id != currentPage.facc_id || currentPage.kind != p.kind) return;
    // An empty page means nothing is left on this page, so the pager steps back one page. For
    // example, page index 3 with page size 50 asks for offset 100, and page 0 stays at offset 0.
    if (p.history.empty()) {
        const int32_t index = pager->currentPage;
        onPageChanged(index == 0 ? 0 : static_cast<int64_t>(index - 1) * pager->pageSize, this);
        return;
    }
    // The first keyed row in the table must be the page's first item. Any other first row means
    // the order has shifted, so the whole page is asked for again instead of merged. Rows without
    // a key are passed over.
    const FinishedRowKey first = keyOf(p.history.front());
    bool stale = false;
    for (CommonTableRow* row : finishedTable->rows) {
        FinishedRowKey key;
        if (!finishedRows.findKey(row, key)) continue;
        if (key == first) break;
        stale = true;
        break;
    }
    if (stale) {
        requestPage(p.facc_id, -1, 3, pageStart());
        return;
    }
    // Items already in the table stay where they are. Missing ones are added at the bottom and to
    // history, and no trimming happens here.
    for (const TransferHistoryItem& item : p.history) {
        CommonTableRow* row = nullptr;
        if (finishedRows.findValue(keyOf(item), row)) continue;
        addFinishedRow(p.facc_id, true, item);
        currentPage.history.push_back(item);
    }
}

void TaskWindow::removeFinishedRows(const std::string& deviceId, const std::vector<FinishedRowKey>& keys)
{
    // For another device or list, nothing is removed. The finished panel and the toolbar are only
    // redrawn.
    if (deviceId != currentPage.facc_id || currentPage.kind != TASK_LIST_KIND_FINISHED) {
        if (currentPage.kind == TASK_LIST_KIND_FINISHED) showListPanel(TASK_LIST_KIND_FINISHED);
        updateToolbar();
        return;
    }
    int removed = 0;
    for (const FinishedRowKey& key : keys) {
        CommonTableRow* row = nullptr;
        if (!finishedRows.findValue(key, row)) continue;
        finishedRows.eraseByValue(row);
        finishedTable->removeRow(row);
        dropHistoryItem(currentPage, key);
        ++removed;
    }
    // The total drops only by the rows that were actually found.
    currentPage.total -= removed;
    // None of the keys were on show, so the page is read back from the store instead of patched.
    if (removed == 0) postFinishedReload(*this);
    showListPanel(TASK_LIST_KIND_FINISHED);
    updateToolbar();
}

// ----- backup tasks -----

void TaskWindow::onBackupTaskPageLoaded(const TaskPageResult& page)
{
    currentPage = page;
    backupTasksTable->clear();
    backupTaskRows.clear();
    loadingPanel->SetVisible(false);
    // Rows are built first, then the visibility switch below shows them.
    for (const BackupTaskInfo& task : page.backupTasks) addBackupTaskRow(page.facc_id, task);
    // The list that arrived is the one on show: the backup tasks, or their
    // empty panel, in place of whatever list was there.
    for (CControlUI* c : std::initializer_list<CControlUI*>{uploadsEmptyPanel, downloadsEmptyPanel, finishedEmptyPanel,
                                                            uploadsTable, downloadsTable, finishedTable,
                                                            backupFilesPanel, pager})
        c->SetVisible(false);
    // Shows either the table or its empty panel, never both.
    backupTasksTable->SetVisible(!page.backupTasks.empty());
    backupTasksEmptyPanel->SetVisible(page.backupTasks.empty());
    updateToolbar();
}

void TaskWindow::addBackupTaskRow(const std::string& deviceId, const BackupTaskInfo& task)
{
    // Cells go in the order name, bytes, progress, operations. refreshBackupTaskRow reads them
    // back at indexes 0 to 3.
    CommonTableRow* row = backupTasksTable->addRow();
    backupTaskRows.insert(task.backupId, row);
    auto* name = new CommonTableName();
    backupTasksTable->addCell(row, name);
    name->setName(GetFileName(Utf8ToWide(task.localPath), L'/'), true);
    disableName(name);
    name->icon->setImage(L"png/folder_4.png");
    backupTasksTable->addCell(row, new CommonTableBytes());
    backupTasksTable->addCell(row, new TaskProgress());
    auto* ops = new TaskOperations();
    backupTasksTable->addCell(row, ops);
    ops->devkey = deviceId;
    ops->backupId = task.backupId;
    ops->kind = 4;
    // Task rows hide the locate button's cell.
    cellOf(ops->locateButton)->SetVisible(false);
    // The row must already be in backupTaskRows, because the refresh finds it only through that
    // map.
    refreshBackupTaskRow(task);
    updateToolbar();
}

void TaskWindow::refreshBackupTaskRow(const BackupTaskInfo& task)
{
    CommonTableRow* row = nullptr;
    if (!backupTaskRows.findValue(task.backupId, row)) return;
    // t counts files in every status, and u counts those not in TRANSFER_STATUS_FINISHED. For
    // example, 8 finished and 2 in another status give t = 10 and u = 2.
    int64_t t = 0, u = 0;
    for (const auto& [status, n] : task.statusCounts) {
        t += n;
        if (status != TRANSFER_STATUS_FINISHED) u += n;
    }
    // The counts for statuses 2, 3 and 7 choose the branch below and the text of the failure
    // branch.
    const int64_t p = countOf(task.statusCounts, 2), f = countOf(task.statusCounts, 3),
                  s = countOf(task.statusCounts, 7);
    auto* name = dynamic_cast<CommonTableName*>(backupTasksTable->getCell(row, 0));
    auto* size = dynamic_cast<CommonTableBytes*>(backupTasksTable->getCell(row, 1));
    auto* progress = dynamic_cast<TaskProgress*>(backupTasksTable->getCell(row, 2));
    auto* ops = dynamic_cast<TaskOperations*>(backupTasksTable->getCell(row, 3));
    // If any cell has an unexpected type, the method returns before anything is redrawn.
    if (!name || !size || !progress || !ops) return;
    size->totalBytes = size->doneBytes = task.totalBytes;
    size->updateText();
    // A zero total shows 0 instead of dividing by zero. Integer division rounds down, so 2 done of
    // 3 gives 66.
    progress->setPercent(static_cast<int32_t>(t == 0 ? 0 : (t - u) * 100 / t));
    auto look = [&](DWORD c1, DWORD c2, DWORD text, int32_t status) {
        progress->track->SetVisible(true);
        progress->bar->SetBkColor(c1);
        progress->bar->SetBkColor2(c2);
        progress->label->SetTextColor(text);
        progress->status = status;
    };
    auto badge = [&](const wchar_t* image) {
        name->setBadgeVisible(image != nullptr);
        if (image) name->setBadgeImage(image);
    };
    // Scanning wins regardless of counts. Next, every unfinished file in status 2 gives the paused
    // look, and every unfinished file in status 3 the failed look. With nothing unfinished and
    // nothing in status 3, the row shows the done look. Anything else is ongoing. For example, u =
    // 3 with p = 1 and f = 2 falls through to the last branch.
    const long long done = t - u;
    if (task.backupStatus == BACKUP_STATUS_SCANNING) {
        size->label->SetText(L"计算中...");
        size->label->SetToolTip(L"计算中...");
        look(0xFF47E297, 0xFF22C05E, 0xFF868686, 6);
        progress->setText(formatted("%s %lld/%lld", "正在备份", done, static_cast<long long>(t)));
        badge(L"png/doing_2.png");
        ops->showForStatus(6);
    } else if (u == p && p > 0) {
        look(0xFFFFA122, 0xFFFAC46C, 0xFF868686, 2);
        progress->setText(formatted("%s %lld/%lld", "已暂停", done, static_cast<long long>(t)));
        badge(L"png/pause_10.png");
        ops->showForStatus(2);
    } else if (u == f && f > 0) {
        look(0xFFFF5E5E, 0x0FFF8484, 0xFFE95F5F, 3);
        // Shows the status 7 count first, then the status 3 count.
        progress->setText(formatted("%s%lld/%s%lld", "成功", static_cast<long long>(s), "失败",
                                    static_cast<long long>(f)));
        badge(L"png/error_2.png");
        ops->showForStatus(3);
    } else if (u == 0 && f == 0) {
        progress->setStatus(7, std::string());
        progress->setText(formatted("%s%lld%s", "已备份", static_cast<long long>(t), "个文件"));
        badge(nullptr);
        ops->showForStatus(7);
    } else {
        progress->setStatus(6, std::string());
        progress->setText(formatted("%s %lld/%lld", "正在备份", done, static_cast<long long>(t)));
        badge(L"png/doing_2.png");
        ops->showForStatus(6);
    }
}

void TaskWindow::onBackupFileFinished(int32_t backupId)
{
    // findBackupTaskRow returns null unless the backup-task list is on show, so nothing happens
    // for other lists.
    BackupTaskInfo* task = findBackupTaskRow(backupId);
    if (!task) return;
    // One file leaves the first status among 0, 1, 5, 6 and 9 that has a positive count. Status 7
    // gains one even when none of those had a count, and then t in the refresh grows by one.
    for (int32_t status : {0, 1, 5, 6, 9}) {
        auto it = task->statusCounts.find(status);
        if (it != task->statusCounts.end() && it->second > 0) {
            it->second -= 1;
            break;
        }
    }
    task->statusCounts[7] += 1;
    refreshBackupTaskRow(*task);
}

void TaskWindow::onBackupTotalInfo(const std::string& deviceId, int32_t backupId, int64_t fileCount, int64_t totalBytes)
{
    for (BackupTaskInfo& task : currentPage.backupTasks) {
        if (task.backupId != backupId) continue;
        task.totalBytes = totalBytes;
        int64_t sum = 0;
        for (const auto& [status, n] : task.statusCounts) sum += n;
        // Status 0 absorbs the gap, so the counts sum to fileCount. Counts summing to 10 with
        // fileCount 12 add 2 to it; fileCount 9 takes 1 from it.
        if (fileCount != sum) task.statusCounts[0] += fileCount - sum;
        // The model is always updated, but the row is redrawn only while the backup-task list of
        // this device is on show.
        if (deviceId == currentPage.facc_id && currentPage.kind == TASK_LIST_KIND_BACKUP_TASKS) refreshBackupTaskRow(task);
        break;
    }
    // The panel refresh runs whether or not the backup id was found.
    showListPanel(currentPage.kind);
}

void TaskWindow::removeBackupTaskRows(const std::string& deviceId, const std::vector<int32_t>& ids)
{
    // Nothing happens for another device, or while one backup task's files are on show
    // (currentBackupTaskId is not -1).
    if (deviceId != currentPage.facc_id || currentBackupTaskId() != -1) return;
    // The total drops by every id given, including ids that have no row below.
    if (currentPage.kind == TASK_LIST_KIND_BACKUP_TASKS) currentPage.total -= static_cast<int64_t>(ids.size());
    for (int32_t id : ids) {
        CommonTableRow* row = nullptr;
        if (!backupTaskRows.findValue(id, row)) continue;
        backupTaskRows.eraseByValue(row);
        backupTasksTable->removeRow(row);
        auto it = std::find_if(currentPage.backupTasks.begin(), currentPage.backupTasks.end(),
                               [&](const BackupTaskInfo& t) { return t.backupId == id; });
        if (it != currentPage.backupTasks.end()) currentPage.backupTasks.erase(it);
    }
    updateToolbar();
    // Fresh store counts bring the badges and toolbar up to date.
    refreshEntry(deviceId);
}
