// Rows of unfinished transfers: the uploads list (kind 1), the downloads list
// (kind 2) and the files of one backup task (kind 5). One family of rules,
// told once here over the three lists; what differs is a field of TransferList.
#include "engine/TransferRoutes.h"
#include "task/TaskFamily.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "store/DBHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"
#include "task/TaskWidgets.h"
#include "task/TaskWindow.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/PageUI.h"
#include "ui/common/WeakHintUI.h"

#include <algorithm>

namespace {

// Cap on rows in a transfer page. It limits how many records an insert adds and how many rows a
// backup insertion keeps, and it is the fallback page size when the pager has none.
constexpr int64_t kTransferPageRows = TRANSFER_LIST_PAGE_SIZE;

// One of the three lists of a window.
struct TransferList {
    // 1, 2 or 5, matching the header's kinds. It is also stored on each row's operations cell.
    int32_t kind;
    CommonTableUI* table;
    // Maps a file id to its row and back. rowOf looks up by id; removal and syncPage look up by
    // row.
    TwoWayMap<int64_t, CommonTableRow*>* rows;
    // Shown before the percent in the progress cell, e.g. the word followed by "42%".
    const wchar_t* progressWord;  // "正在上传" / "正在下载"
};

TransferList listOf(TaskWindow& w, int32_t kind)
{
    // Every caller here passes 1, 2 or 5. Any other kind would fall to the backup files list.
    switch (kind) {
    case TASK_LIST_KIND_UPLOAD:
        return {1, w.uploadsTable, &w.uploadRows, L"正在上传"};
    case TASK_LIST_KIND_DOWNLOAD:
        return {2, w.downloadsTable, &w.downloadRows, L"正在下载"};
    default:
        return {5, w.backupFilesTable, &w.backupFileRows, L"正在上传"};
    }
}

// Chosen by the pointer type alone, so templates over a record type R can reach the matching
// vector of a page with a null R pointer.
std::vector<UploadFileInfo>& recordsOf(TaskPageResult& p, const UploadFileInfo*) { return p.uploads; }
std::vector<DownloadFileInfo>& recordsOf(TaskPageResult& p, const DownloadFileInfo*) { return p.downloads; }
std::vector<BackupFileInfo>& recordsOf(TaskPageResult& p, const BackupFileInfo*) { return p.backupFiles; }

int32_t backupIdOf(const UploadFileInfo& r) { return r.backupId; }
// Download records have no backup task, so -1 stands for none.
int32_t backupIdOf(const DownloadFileInfo&) { return -1; }
int32_t backupIdOf(const BackupFileInfo& r) { return r.backupId; }

template <class R>
void dropFirstRecord(std::vector<R>& records, int64_t fileId)
{
    // Only the first record with this file id is erased. With no match the vector is unchanged.
    auto it = std::find_if(records.begin(), records.end(), [&](const R& r) { return r.fileId == fileId; });
    if (it != records.end()) records.erase(it);
}

void dropFirstRecord(TaskPageResult& page, int32_t kind, int64_t fileId)
{
    if (kind == TASK_LIST_KIND_UPLOAD) dropFirstRecord(page.uploads, fileId);
    else if (kind == TASK_LIST_KIND_DOWNLOAD) dropFirstRecord(page.downloads, fileId);
    else dropFirstRecord(page.backupFiles, fileId);
}

std::wstring progressText(const wchar_t* word, int64_t percent)
{
    return std::wstring(word) + std::to_wstring(percent) + L"%";
}

// Integer division truncates: 1 of 3 bytes gives 33. A total of 0 gives 0 instead of dividing by
// zero.
int64_t percentOf(int64_t done, int64_t total) { return total == 0 ? 0 : done * 100 / total; }

template <class C>
C* cellAs(CommonTableUI* table, CommonTableRow* row, unsigned index)
{
    // Null when the cell at that index is not of type C. Indices follow the order fillTransferRow
    // adds cells: 0 name, 1 bytes, 2 progress, 3 operations.
    return dynamic_cast<C*>(table->getCell(row, index));
}

// The row of a file in a list, or null.
CommonTableRow* rowOf(const TransferList& list, int64_t fileId)
{
    CommonTableRow* row = nullptr;
    // findValue leaves row null when the id is not in the map.
    list.rows->findValue(fileId, row);
    return row;
}

// Fills the four cells of a new transfer row.
template <class R>
void fillTransferRow(TaskWindow& w, const TransferList& list, CommonTableRow* row, const std::string& deviceId,
                     const R& record)
{
    const bool connected = TaskFamily::context().engine.isDeviceConnected(deviceId);
    // The id is mapped before any cell exists, so rowOf finds the row from here on.
    list.rows->insert(record.fileId, row);
    auto* name = new CommonTableName();
    list.table->addCell(row, name);
    name->setName(GetFileName(record.localPath, L'/'), true);
    // The name is shown as a disabled button.
    name->nameButton->disabled = true;
    name->nameButton->PaintDisabled();
    auto* bytes = new CommonTableBytes();
    list.table->addCell(row, bytes);
    bytes->totalBytes = record.fileBytes;
    bytes->doneBytes = record.transferOffset;
    bytes->updateText();
    auto* progress = new TaskProgress();
    list.table->addCell(row, progress);
    // Progress starts from the stored transfer offset, e.g. 250 of 1000 bytes gives 25%.
    const int64_t percent = percentOf(record.transferOffset, record.fileBytes);
    progress->setPercent(static_cast<int32_t>(percent));
    progress->setText(progressText(list.progressWord, percent));
    // A disconnected device shows not-connected instead of the row's stored status.
    if (!connected)
        progress->setNotConnected();
    else
        progress->setStatus(record.transferStatus, deviceId);
    // A failed row replaces the percent text with its stored error message.
    if (record.transferStatus == TRANSFER_STATUS_FAILED) progress->setText(Utf8ToWide(record.transferErrorMessage));
    auto* ops = new TaskOperations();
    list.table->addCell(row, ops);
    ops->devkey = deviceId;
    ops->fileId = record.fileId;
    ops->kind = list.kind;
    // Only rows of the backup files list carry a backup id. Upload rows of a backup task still get
    // -1 here.
    ops->backupId = list.kind == TASK_LIST_KIND_BACKUP_FILES ? backupIdOf(record) : -1;
    ops->finished = false;
    ops->showForStatus(record.transferStatus);
    // The toolbar is updated after each row, so a page load updates it once per record.
    w.updateToolbar();
}

// The anchor moves on to the row after it when its row leaves the table.
void moveAnchorOff(TaskWindow& w, CommonTableRow* row)
{
    if (row != w.uploadAnchorRow) return;
    auto& rows = w.uploadsTable->rows;
    auto it = std::find(rows.begin(), rows.end(), row);
    // With rows A, B, C and anchor B, removing B moves the anchor to C. Removing C, the last row,
    // sets it to null. This needs the row still in the table.
    w.uploadAnchorRow = (it == rows.end() || std::next(it) == rows.end()) ? nullptr : *std::next(it);
}

void removeListRow(TaskWindow& w, const TransferList& list, CommonTableRow* row)
{
    // The anchor must move before removeRow, while the row's position can still be found.
    if (list.kind == TASK_LIST_KIND_UPLOAD) moveAnchorOff(w, row);
    list.rows->eraseByValue(row);
    list.table->removeRow(row);
}

bool deviceCheck(const TaskWindow& w, const std::string& deviceId) { return deviceId == w.currentPage.facc_id; }

// Kind 5 notices also name the backup task on show.
bool listCheck(const TaskWindow& w, const TransferList& list, const std::string& deviceId, int32_t backupId)
{
    // For the upload and download lists only the device must match. For backup files, the backup
    // task on show must match as well.
    return deviceCheck(w, deviceId) && (list.kind != TASK_LIST_KIND_BACKUP_FILES || w.currentBackupTaskId() == backupId);
}

void loadPage(TaskWindow& w, const TaskPageResult& page, int32_t kind)
{
    // The page record is replaced whole, so its record vectors and total come from the loaded
    // page.
    w.currentPage = page;
    TransferList list = listOf(w, kind);
    // Clearing the uploads table drops the anchor row, so the anchor is reset to null first.
    if (kind == TASK_LIST_KIND_UPLOAD) w.uploadAnchorRow = nullptr;
    // Table and map are cleared together so they never point at removed rows.
    list.table->clear();
    list.rows->clear();
    w.loadingPanel->SetVisible(false);
    if (kind == TASK_LIST_KIND_BACKUP_FILES)
        w.backupFilesPanel->SetVisible(true);
    else
        list.table->SetVisible(true);
}

// Status notice of one row of a list (H), with the local counts.
void setRowStatus(TaskWindow& w, const TransferList& list, int64_t fileId, int32_t status, const std::string& error)
{
    CommonTableRow* row = rowOf(list, fileId);
    auto* progress = row ? cellAs<TaskProgress>(list.table, row, 2) : nullptr;
    // -1 stands for a row not on show.
    const int32_t previous = progress ? progress->status : -1;
    // Only a row on show that really changes status is moved between the
    // local counts: a notice for a row that finished or left meanwhile, or
    // one repeating the row's status, would count it twice. The count
    // result the notice asked for brings the store's numbers either way.
    if (list.kind != TASK_LIST_KIND_BACKUP_FILES && progress && previous != status) {
        if (status == TRANSFER_STATUS_FAILED)
            w.countActiveAsFailed(list.kind, previous);
        else if (status == TRANSFER_STATUS_PAUSED)
            w.countActiveAsPaused(list.kind, previous);
        else if (status == (list.kind == TASK_LIST_KIND_UPLOAD ? TRANSFER_STATUS_WAITING : TRANSFER_STATUS_WAITING_DOWNLOAD))
            w.countStoppedAsWaiting(list.kind, previous);
    }
    // The error text is set first, so an empty error clears old text. setStatus then applies the
    // status.
    if (progress) {
        progress->setText(Utf8ToWide(error));
        progress->setStatus(status, w.currentPage.facc_id);
        if (auto* ops = cellAs<TaskOperations>(list.table, row, 3)) ops->showForStatus(status);
    }
    // The toolbar is updated even when the row was not found.
    w.updateToolbar();
}

void setRowHashed(TaskWindow& w, const TransferList& list, int64_t fileId, int64_t fileBytes)
{
    CommonTableRow* row = rowOf(list, fileId);
    if (!row) return;
    if (auto* bytes = cellAs<CommonTableBytes>(list.table, row, 1)) {
        // The hashed size replaces the row's total, and the done bytes restart at 0.
        bytes->totalBytes = fileBytes;
        bytes->doneBytes = 0;
        bytes->updateText();
    }
    // Progress and operations cells are both set to status 1.
    if (auto* progress = cellAs<TaskProgress>(list.table, row, 2)) progress->setStatus(1, w.currentPage.facc_id);
    if (auto* ops = cellAs<TaskOperations>(list.table, row, 3)) ops->showForStatus(1);
}

void setRowProgress(const TransferList& list, int64_t fileId, int64_t done, int64_t total, bool hashing)
{
    CommonTableRow* row = rowOf(list, fileId);
    if (!row) return;
    auto* progress = cellAs<TaskProgress>(list.table, row, 2);
    if (!progress) return;
    // A notice that left a worker before the row was paused (or failed)
    // comes after it: the row keeps saying so, with the progress it had,
    // until a status notice says it moves again.
    if (progress->status == 2 || progress->status == 3) return;
    if (auto* bytes = cellAs<CommonTableBytes>(list.table, row, 1)) {
        bytes->doneBytes = done;
        // A download whose file the device replaced goes on with the size
        // of the new version.
        if (total > 0) bytes->totalBytes = total;
        bytes->updateText();
    }
    if (hashing) {
        // While hashing, only the text changes; the percent bar is left as it was.
        progress->setText(L"正在计算hash");
        return;
    }
    // e.g. 250 done of 1000 gives 25, shown as the list's word then "25%".
    const int64_t percent = percentOf(done, total);
    progress->setPercent(static_cast<int32_t>(percent));
    progress->setText(progressText(list.progressWord, percent));
}

// Rows announced by the store or fetched by the window (C).
template <class R>
void insertRows(TaskWindow& w, const TransferList& list, const TaskRowsResult& r, const std::vector<R>& records,
                bool countAsNew, void (TaskWindow::*add)(const std::string&, const R&))
{
    // Rows are added only when the window shows this device and list kind, and there are records.
    if (!deviceCheck(w, r.deviceId) || w.currentPage.kind != r.kind || records.empty()) return;
    if (list.table->rows.empty()) (list.kind == TASK_LIST_KIND_UPLOAD ? w.uploadsEmptyPanel : w.downloadsEmptyPanel)->SetVisible(false);
    std::vector<R>& page = recordsOf(w.currentPage, static_cast<const R*>(nullptr));
    for (const R& record : records) {
        // Stops once the page holds the cap's number of records, so the table never grows past one
        // page here.
        if (static_cast<int64_t>(page.size()) >= kTransferPageRows) break;
        // A row already on show (a fetch racing an announcement) is not
        // shown twice.
        if (rowOf(list, record.fileId)) continue;
        (w.*add)(r.deviceId, record);
        page.push_back(record);
    }
    // The total grows by the full record count, whether or not each record was shown.
    if (countAsNew) w.currentPage.total += static_cast<int64_t>(records.size());
    w.showListPanel(list.kind);
}

// Rows that left a list (F) and the reload rules of each list.
void removeRows(TaskWindow& w, const TransferList& list, const std::vector<int64_t>& ids)
{
    // The total drops by every id, including ids with no row on show.
    w.currentPage.total -= static_cast<int64_t>(ids.size());
    int removed = 0;
    for (int64_t id : ids) {
        CommonTableRow* row = rowOf(list, id);
        if (!row) continue;
        removeListRow(w, list, row);
        dropFirstRecord(w.currentPage, list.kind, id);
        ++removed;
    }
    const int32_t n = w.pager->pageCount, c = w.pager->currentPage;
    const int64_t left = static_cast<int64_t>(list.table->rows.size());
    // With no pages at all (n == 0), the page counts as the last one.
    const bool lastPage = c + 1 == n || n == 0;
    auto reload = [&](int64_t limit) {
        TaskFamily::context().engine.post(kReloadTaskPage,
            new TaskPageRequest{w.currentPage.facc_id,
                                list.kind == TASK_LIST_KIND_BACKUP_FILES ? w.currentPage.backup_id : -1, list.kind,
                                w.pageStart(), limit},
            LINK_GROUP_NONE);
    };
    // A page size of 0 or less falls back to the row cap.
    const int64_t pageSize = w.pager->pageSize > 0 ? w.pager->pageSize : kTransferPageRows;
    // The backup files list reloads only when none of the ids were on show.
    if (list.kind == TASK_LIST_KIND_BACKUP_FILES) {
        if (removed == 0) reload(pageSize);
    } else if (!(removed > 0 && (lastPage || left >= kTransferPageRows))) {
        if (list.kind == TASK_LIST_KIND_DOWNLOAD || (c == 0 && left < 20)) reload(pageSize);
    }
    // Panels are redrawn only when this list is the one on show.
    if (w.currentPage.kind == list.kind) w.showListPanel(list.kind);
    w.updateToolbar();
}

// A reloaded page merged (E).
template <class R>
void syncPage(TaskWindow& w, const TransferList& list, const TaskPageResult& p,
              void (TaskWindow::*add)(const std::string&, const R&))
{
    if (!deviceCheck(w, p.facc_id) || w.currentPage.kind != p.kind) return;
    const std::vector<R>& records = recordsOf(const_cast<TaskPageResult&>(p), static_cast<const R*>(nullptr));
    // An empty reload moves back one page: page index 0 stays at offset 0, while index 3 with page
    // size 500 goes to offset 1000.
    if (records.empty()) {
        const int32_t index = w.pager->currentPage;
        TaskWindow::onPageChanged(index == 0 ? 0 : static_cast<int64_t>(index - 1) * w.pager->pageSize, &w);
        return;
    }
    std::vector<R> fresh;
    // fresh holds reloaded records that have no row yet.
    for (const R& r : records)
        if (!rowOf(list, r.fileId)) fresh.push_back(r);
    std::vector<CommonTableRow*> stale;
    // Stale rows are those before the reload's first record, in table order. If that record has no
    // row, every mapped row counts as stale.
    for (CommonTableRow* row : list.table->rows) {
        int64_t id = -1;
        if (!list.rows->findKey(row, id)) continue;
        if (id == records.front().fileId) break;
        stale.push_back(row);
    }
    // Stale rows are removed from downloads and backup files; upload rows stay.
    if (!stale.empty() && list.kind != TASK_LIST_KIND_UPLOAD) {
        for (CommonTableRow* row : stale) {
            int64_t id = -1;
            list.rows->findKey(row, id);
            removeListRow(w, list, row);
            dropFirstRecord(w.currentPage, list.kind, id);
        }
    }
    // For uploads and downloads with stale rows, the whole page is requested again and the fresh
    // records are not added.
    if (!stale.empty() && list.kind != TASK_LIST_KIND_BACKUP_FILES) {
        w.requestPage(p.facc_id, -1, list.kind, w.pageStart());
        return;
    }
    std::vector<R>& page = recordsOf(w.currentPage, static_cast<const R*>(nullptr));
    // Fresh records go after the existing rows and into the page record.
    for (const R& r : fresh) {
        (w.*add)(p.facc_id, r);
        page.push_back(r);
    }
}

// Removes rows of the upload (1) or download (2) list shown for the device;
// for another device or page only the panel and the toolbar are brought up
// to date.
void removeTransferRows(TaskWindow& w, int32_t kind, const std::string& deviceId, const std::vector<int64_t>& ids)
{
    if (!deviceCheck(w, deviceId) || w.currentPage.kind != kind) {
        if (w.currentPage.kind == kind) w.showListPanel(kind);
        w.updateToolbar();
        return;
    }
    removeRows(w, listOf(w, kind), ids);
}

}  // namespace

// ----- row builders -----

void TaskWindow::addUploadRow(const std::string& deviceId, const UploadFileInfo& record)
{
    CommonTableRow* row = uploadsTable->addRow();
    // The first row that belongs to no backup task becomes the anchor. Backup uploads are later
    // inserted before it.
    if (record.backupId == -1 && !uploadAnchorRow) uploadAnchorRow = row;
    fillTransferRow(*this, listOf(*this, 1), row, deviceId, record);
}

void TaskWindow::addDownloadRow(const std::string& deviceId, const DownloadFileInfo& record)
{
    fillTransferRow(*this, listOf(*this, 2), downloadsTable->addRow(), deviceId, record);
}

void TaskWindow::addBackupFileRow(const std::string& deviceId, const BackupFileInfo& record)
{
    fillTransferRow(*this, listOf(*this, 5), backupFilesTable->addRow(), deviceId, record);
}

// ----- pages -----

void TaskWindow::onUploadPageLoaded(const TaskPageResult& page)
{
    // Skipped records still stay in currentPage.uploads, since loadPage copied the whole page.
    loadPage(*this, page, 1);
    DBHelper& db = TaskFamily::context().store;
    int n = 0;
    for (const UploadFileInfo& record : page.uploads) {
        // The first rows may have finished since the page was read.
        if (++n <= 20 && db.getUploadFileStatus(page.facc_id, record.fileId) == 7) continue;
        addUploadRow(page.facc_id, record);
    }
    showListPanel(1);
}

void TaskWindow::onDownloadPageLoaded(const TaskPageResult& page)
{
    loadPage(*this, page, 2);
    for (const DownloadFileInfo& record : page.downloads) addDownloadRow(page.facc_id, record);
    showListPanel(2);
}

void TaskWindow::onBackupFilePageLoaded(const TaskPageResult& page)
{
    loadPage(*this, page, 5);
    for (const BackupFileInfo& record : page.backupFiles) addBackupFileRow(page.facc_id, record);
    showListPanel(5);
}

// ----- announced and fetched rows -----

void TaskWindow::insertUploadRows(const TaskRowsResult& r, bool countAsNew)
{
    insertRows(*this, listOf(*this, 1), r, r.uploadFiles, countAsNew, &TaskWindow::addUploadRow);
}

void TaskWindow::insertDownloadRows(const TaskRowsResult& r, bool countAsNew)
{
    insertRows(*this, listOf(*this, 2), r, r.downloadFiles, countAsNew, &TaskWindow::addDownloadRow);
}

void TaskWindow::insertBackupFileRows(const TaskRowsResult& r, bool countAsNew)
{
    // Backup-file announcements go into the uploads list, and only while that list is on show for
    // the device.
    if (!deviceCheck(*this, r.deviceId) || currentPage.kind != TASK_LIST_KIND_UPLOAD || r.uploadFiles.empty()) return;
    if (uploadsTable->rows.empty()) uploadsEmptyPanel->SetVisible(false);
    for (const UploadFileInfo& record : r.uploadFiles) {
        // Ids already shown are skipped.
        if (uploadRows.forward.count(record.fileId)) continue;
        // With an anchor, rows go before it and the cap is enforced there. Without one, rows are
        // appended only while under the cap.
        if (uploadAnchorRow) {
            insertBackupUploadRow(r, record);
        } else if (uploadsTable->rows.size() < static_cast<std::size_t>(kTransferPageRows)) {
            addUploadRow(r.deviceId, record);
            currentPage.uploads.push_back(record);
        }
    }
    // As in insertRows, the total grows by every record, shown or not.
    if (countAsNew) currentPage.total += static_cast<int64_t>(r.uploadFiles.size());
    showListPanel(1);
}

void TaskWindow::insertBackupUploadRow(const TaskRowsResult& r, const UploadFileInfo& record)
{
    CommonTableRow* row = uploadsTable->insertRowBefore(uploadAnchorRow);
    // If no row could be inserted before the anchor, nothing is added.
    if (!row) return;
    fillTransferRow(*this, listOf(*this, 1), row, r.deviceId, record);
    currentPage.uploads.push_back(record);
    // The row at position kTransferPageRows is removed on each pass until the table is back at the
    // cap.
    while (uploadsTable->rows.size() > static_cast<std::size_t>(kTransferPageRows)) {
        // The 501st row leaves the table; its page record stays.
        CommonTableRow* last = *std::next(uploadsTable->rows.begin(), kTransferPageRows);
        removeListRow(*this, listOf(*this, 1), last);
    }
}

// ----- reloads -----

void TaskWindow::syncUploadPage(const TaskPageResult& p) { syncPage(*this, listOf(*this, 1), p, &TaskWindow::addUploadRow); }

void TaskWindow::syncDownloadPage(const TaskPageResult& p)
{
    syncPage(*this, listOf(*this, 2), p, &TaskWindow::addDownloadRow);
}

void TaskWindow::syncBackupFilePage(const TaskPageResult& p)
{
    syncPage(*this, listOf(*this, 5), p, &TaskWindow::addBackupFileRow);
}

// ----- removals -----

void TaskWindow::removeUploadRows(const std::string& deviceId, const std::vector<int64_t>& ids)
{
    removeTransferRows(*this, 1, deviceId, ids);
}

void TaskWindow::removeDownloadRows(const std::string& deviceId, const std::vector<int64_t>& ids)
{
    removeTransferRows(*this, 2, deviceId, ids);
}

void TaskWindow::removeBackupFileRows(const std::string& deviceId, int32_t backupId, const std::vector<int64_t>& ids)
{
    // Only the backup files list of the same device and backup task takes the removal. Otherwise
    // only the toolbar is updated.
    if (!listCheck(*this, listOf(*this, 5), deviceId, backupId) || currentPage.kind != TASK_LIST_KIND_BACKUP_FILES) {
        updateToolbar();
        return;
    }
    removeRows(*this, listOf(*this, 5), ids);
}

void TaskWindow::onUploadDeferred(const std::string& deviceId, int64_t fileId)
{
    CommonTableRow* row = rowOf(listOf(*this, 1), fileId);
    if (!deviceCheck(*this, deviceId) || currentPage.kind != TASK_LIST_KIND_UPLOAD || !row) {
        updateToolbar();
        return;
    }
    // The previous status is read before the row is removed, because it decides the count below.
    auto* progress = dynamic_cast<TaskProgress*>(uploadsTable->getCell(row, 2));
    const int32_t previous = progress ? progress->status : -1;
    removeListRow(*this, listOf(*this, 1), row);
    dropFirstRecord(currentPage.uploads, fileId);
    // A row already counted as failed by its status notice is not counted
    // again.
    if (previous != 3) countActiveAsFailed(1, previous);
    // While under the cap, one fetch asks for rows from the page start, one more than the table
    // now holds, posted first-in-first-out to fill the gap.
    if (uploadsTable->rows.size() < static_cast<std::size_t>(kTransferPageRows)) {
        auto* request = new TaskRowsRequest{deviceId, -1, 1, pageStart(),
                                            static_cast<int64_t>(uploadsTable->rows.size()) + 1, 1, true};
        TaskFamily::context().engine.postFifo(kFetchTaskRows, request);
    }
    updateToolbar();
}

// ----- status, hash and progress notices -----

void TaskWindow::setUploadRowStatus(const std::string& deviceId, int64_t fileId, int32_t status, const std::string& error)
{
    // Status, hash and progress setters check the device. The backup-file setters also check the
    // backup task on show.
    if (deviceCheck(*this, deviceId)) setRowStatus(*this, listOf(*this, 1), fileId, status, error);
}

void TaskWindow::setDownloadRowStatus(const std::string& deviceId, int64_t fileId, int32_t status,
                                      const std::string& error)
{
    if (deviceCheck(*this, deviceId)) setRowStatus(*this, listOf(*this, 2), fileId, status, error);
}

void TaskWindow::setBackupFileRowStatus(const std::string& deviceId, int32_t backupId, int64_t fileId, int32_t status,
                                        const std::string& error)
{
    if (listCheck(*this, listOf(*this, 5), deviceId, backupId))
        setRowStatus(*this, listOf(*this, 5), fileId, status, error);
}

void TaskWindow::setUploadRowHashed(const std::string& deviceId, int64_t fileId, int64_t fileBytes)
{
    if (deviceCheck(*this, deviceId)) setRowHashed(*this, listOf(*this, 1), fileId, fileBytes);
}

void TaskWindow::setBackupFileRowHashed(const std::string& deviceId, int32_t backupId, int64_t fileId, int64_t fileBytes)
{
    if (listCheck(*this, listOf(*this, 5), deviceId, backupId)) setRowHashed(*this, listOf(*this, 5), fileId, fileBytes);
}

void TaskWindow::setUploadRowProgress(const std::string& deviceId, int64_t fileId, int64_t done, int64_t total,
                                      bool hashing)
{
    if (deviceCheck(*this, deviceId)) setRowProgress(listOf(*this, 1), fileId, done, total, hashing);
}

void TaskWindow::setDownloadRowProgress(const std::string& deviceId, int64_t fileId, int64_t done, int64_t total)
{
    if (deviceCheck(*this, deviceId)) setRowProgress(listOf(*this, 2), fileId, done, total, false);
}

void TaskWindow::setBackupFileRowProgress(const std::string& deviceId, int32_t backupId, int64_t fileId, int64_t done,
                                          int64_t total)
{
    if (listCheck(*this, listOf(*this, 5), deviceId, backupId))
        setRowProgress(listOf(*this, 5), fileId, done, total, false);
}

void TaskWindow::onFailedUploadsReset(const std::string& deviceId)
{
    if (!deviceCheck(*this, deviceId) || currentPage.kind != TASK_LIST_KIND_UPLOAD) {
        updateToolbar();
        return;
    }
    // Every shown row whose status is failed goes back to status 0, and its operations cell
    // follows.
    for (const auto& [id, row] : uploadRows.forward) {
        auto* progress = dynamic_cast<TaskProgress*>(uploadsTable->getCell(row, 2));
        if (!progress || progress->status != TRANSFER_STATUS_FAILED) continue;
        progress->setStatus(0, deviceId);
        if (auto* ops = dynamic_cast<TaskOperations*>(uploadsTable->getCell(row, 3))) ops->showForStatus(0);
    }
    // In the local counts, bucket 3 is moved into bucket 0: {0:4, 3:2} becomes {0:6, 3:0}. A
    // device with no count entry is left alone.
    auto it = statusCounts.find(deviceId);
    if (it != statusCounts.end()) {
        auto& m = it->second.uploadCounts;
        m[0] = m[0] + m[3];
        m[3] = 0;
    }
    updateToolbar();
}

// ----- showing a list -----

void TaskWindow::showListPanel(int32_t kind)
{
    // While a page is loading, or for the backup task list, only the toolbar is updated.
    if (loadingPanel->IsVisible() || kind == TASK_LIST_KIND_BACKUP_TASKS) {
        updateToolbar();
        return;
    }
    // All ten controls are hidden first, so only the chosen list's controls show afterwards.
    for (CControlUI* c : std::initializer_list<CControlUI*>{uploadsEmptyPanel, downloadsEmptyPanel,
                                                            backupTasksEmptyPanel, finishedEmptyPanel, uploadsTable,
                                                            downloadsTable, backupTasksTable, backupFilesPanel,
                                                            finishedTable, pager})
        c->SetVisible(false);
    bool showPager = true;
    switch (kind) {
    // Emptiness is judged by the page's records, not by table rows.
    case TASK_LIST_KIND_UPLOAD:
        (currentPage.uploads.empty() ? static_cast<CControlUI*>(uploadsEmptyPanel) : uploadsTable)->SetVisible(true);
        showPager = !currentPage.uploads.empty();
        break;
    case TASK_LIST_KIND_DOWNLOAD:
        (currentPage.downloads.empty() ? static_cast<CControlUI*>(downloadsEmptyPanel) : downloadsTable)
            ->SetVisible(true);
        showPager = !currentPage.downloads.empty();
        break;
    case TASK_LIST_KIND_FINISHED:
        (currentPage.history.empty() ? static_cast<CControlUI*>(finishedEmptyPanel) : finishedTable)->SetVisible(true);
        showPager = !currentPage.history.empty();
        break;
    case TASK_LIST_KIND_BACKUP_FILES:
        // An empty backup-file page shows a hint and no pager, and leaves every panel hidden.
        if (currentPage.backupFiles.empty()) {
            WeakHintUI::getTaskWindowInstance()->show(L"已备份所有文件", false);
            showPager = false;
        } else {
            backupFilesPanel->SetVisible(true);
        }
        break;
    default:
        break;
    }
    if (showPager) {
        wchar_t text[64];
        // The buffer holds 64 wide characters, and swprintf truncates longer text.
        std::swprintf(text, 64, L"%lld%ls", static_cast<long long>(currentPage.total), L"任务");
        pager->countLabel->SetText(text);
        fitLabelWidth(pager->countLabel);
        // The windowed layout is used only when paging succeeds, there is more than one page, and
        // the compact layout fails.
        if (pager->setPaging(currentPage.total, currentPage.offset, static_cast<int32_t>(currentPage.limit)) &&
            pager->pageCount > 1) {
            if (!pager->layoutFew()) pager->layoutWindowed();
        }
        pager->SetVisible(true);
    }
    updateToolbar();
}
