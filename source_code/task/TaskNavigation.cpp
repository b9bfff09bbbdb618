// What a transfer-list window does between its frame and its rows: device
// groups in the left list, selection turned into page requests, the pager,
// per-device counts and badges with their local fix-ups, the toolbar, the
// whole-list operations and the locate answers.
#include "engine/TransferRoutes.h"
#include "task/TaskFamily.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "quillmerecommon/TextConvert.h"
#include "platform/ui/UIList.h"
#include "task/TaskWidgets.h"
#include "task/TaskWindow.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/PageUI.h"
#include "ui/common/WeakHintUI.h"

namespace {

const TransferStatusCounts kNoCounts;

// A missing status reads as zero, and the map is left unchanged.
int64_t countOfList(const std::map<int32_t, int64_t>& m, int32_t status)
{
    auto it = m.find(status);
    return it == m.end() ? 0 : it->second;
}

// The cell is shown first, because updateToolbar hides every toolbar cell before choosing which
// ones to show.
void setButtonEnabled(CommonSecondButton* b, bool enabled)
{
    cellOf(b)->SetVisible(true);
    b->enable(enabled);
}

// takeActiveCount trusts a row's previous status only if it passes this test: not negative and
// none of 2, 3 or 7.
bool isActiveStatus(int32_t s) { return s != 2 && s != 3 && s != 7 && s >= 0; }

}  // namespace

// The counts come back later through onEntryRefreshed, not from this call.
void TaskWindow::refreshEntry(const std::string& devkey) { TaskFamily::context().engine.postRefreshEntry(devkey); }

// ----- device groups -----

void TaskWindow::addDeviceGroup(const std::string& deviceId)
{
    // A device already listed is not added again; it only has its counts refreshed.
    TaskDeviceEntry* existing = nullptr;
    if (!deviceEntries.findValue(deviceId, existing)) {
        auto* entry = new TaskDeviceEntry(this);
        // Names the test probe reports (they are never shown).
        entry->SetName(Utf8ToWide("device:" + deviceId).c_str());
        entry->toggle->SetName(Utf8ToWide("expand:" + deviceId).c_str());
        // The device entry is followed by its four kind rows, in the order uploads, downloads,
        // automatic backup, finished. Each row starts hidden.
        deviceList->Add(entry);
        deviceEntries.insert(deviceId, entry);
        const std::wstring name = TaskFamily::context().engine.getDeviceDisplayName(deviceId);
        entry->nameLabel->SetText(name.c_str());
        entry->nameLabel->SetToolTip(name.c_str());
        fitLabelWidth(entry->nameLabel);
        TaskDeviceGroup group;
        // Each slot gets its label and the list kind that its selection later asks for: 1, 2, 4
        // and 3.
        const std::pair<TaskTypeEntry**, std::pair<const wchar_t*, int32_t>> kinds[] = {
            {&group.uploads, {L"上传中", 1}},
            {&group.downloads, {L"下载中", 2}},
            {&group.autoBackup, {L"自动备份", 4}},
            {&group.finished, {L"已完成", 3}},
        };
        for (const auto& [slot, kind] : kinds) {
            auto* row = new TaskTypeEntry(this);
            row->SetName(Utf8ToWide("kind" + std::to_string(kind.second) + ":" + deviceId).c_str());
            row->kindLabel->SetText(kind.first);
            fitLabelWidth(row->kindLabel);
            row->SetVisible(false);
            deviceList->Add(row);
            *slot = row;
            // onTypeEntrySelected and currentBackupTaskId turn a kind row back into its device and
            // kind through this map.
            typeEntryInfos[row] = TaskTypeEntryInfo{entry, kind.second};
        }
        deviceGroups[entry] = group;
        // A per-device window opens the group expanded and selects the default list at once.
        if (isDeviceWindow()) {
            entry->setExpanded(true);
            const int32_t kind = getInstance()->defaultListKind(deviceId);
            selectTypeEntry(kind == TASK_LIST_KIND_UPLOAD ? group.uploads : kind == TASK_LIST_KIND_DOWNLOAD ? group.downloads : group.finished);
        }
    }
    refreshEntry(deviceId);
}

void TaskWindow::selectTypeEntry(TaskTypeEntry* row)
{
    // A row that is already selected is left alone, so selecting it again does not ask for the
    // page again.
    if (row->selected) return;
    row->selected = true;
    row->PaintSelected();
    row->OnSelected();
}

// Uploads win if they have unfinished items, then downloads; otherwise the finished list is
// chosen. Backup counts never choose the default.
int32_t TaskWindow::defaultListKind(const std::string& deviceId)
{
    const TransferStatusCounts& c = statusCounts[deviceId];
    if (sumUnfinishedCounts(c.uploadCounts) > 0) return 1;
    if (sumUnfinishedCounts(c.downloadCounts) > 0) return 2;
    return 3;
}

// Selection pointers are cleared before the rows are removed, so none is left pointing at a
// removed row.
void TaskWindow::removeDeviceGroup(const std::string& deviceId)
{
    TaskDeviceEntry* entry = nullptr;
    if (!deviceEntries.findValue(deviceId, entry)) return;
    auto it = deviceGroups.find(entry);
    if (it != deviceGroups.end()) {
        for (TaskTypeEntry* row : {it->second.uploads, it->second.downloads, it->second.autoBackup, it->second.finished}) {
            if (selectedTypeEntry == row) selectedTypeEntry = nullptr;
            typeEntryInfos.erase(row);
            deviceList->Remove(row);
        }
        deviceGroups.erase(it);
    }
    if (selectedDeviceEntry == entry) selectedDeviceEntry = nullptr;
    deviceEntries.eraseByKey(deviceId);
    deviceList->Remove(entry);
}

// ----- selection -----

namespace {
void unselect(ButtonBaseUI* row)
{
    if (row) row->unselect();
}

// The left side's selection moves to row (a device or a list entry): the
// entry of the other kind that held it is unselected and forgotten.
template <class Row, class Other>
void moveSelection(Row*& selected, Row* row, Other*& other)
{
    if (other) {
        unselect(other);
        other = nullptr;
    }
    // Selecting the row already selected does not unselect it.
    if (selected && selected != row) unselect(selected);
    selected = row;
}
}  // namespace

void TaskWindow::onDeviceEntrySelected(TaskDeviceEntry* row)
{
    moveSelection(selectedDeviceEntry, row, selectedTypeEntry);
    // Only with the toggle checked does selecting a device expand it and select its default list.
    // Otherwise only the selection moves.
    if (!row->toggle->checked) return;
    row->setExpanded(true);
    std::string deviceId;
    deviceEntries.findKey(row, deviceId);
    const int32_t kind = defaultListKind(deviceId);
    const TaskDeviceGroup& g = deviceGroups[row];
    selectTypeEntry(kind == TASK_LIST_KIND_UPLOAD ? g.uploads : kind == TASK_LIST_KIND_DOWNLOAD ? g.downloads : g.finished);
}

void TaskWindow::onTypeEntrySelected(TaskTypeEntry* row)
{
    moveSelection(selectedTypeEntry, row, selectedDeviceEntry);
    const TaskTypeEntryInfo info = typeEntryInfos[row];
    std::string deviceId;
    if (!deviceEntries.findKey(info.device, deviceId)) return;
    showLoading();
    // The list's toolbar follows the store's counts from the moment it is
    // opened, whatever happened to the rows while it was not on show.
    refreshEntry(deviceId);
    // The automatic backup row opens a single task's file list (kind 5, with that backup id) when
    // the group has a backup task id. Otherwise it asks for the row's own kind.
    const int32_t backupId = deviceGroups[info.device].backupTaskId;
    if (info.kind == TASK_LIST_KIND_BACKUP_TASKS && backupId != -1)
        requestPage(deviceId, backupId, 5, 0);
    else
        requestPage(deviceId, -1, info.kind, 0);
}

void TaskWindow::requestPage(const std::string& deviceId, int32_t backupId, int32_t kind, int64_t offset)
{
    // Recorded before posting, with pending set and changedMeanwhile cleared. acceptsPage matches
    // replies against this record.
    wanted = WantedTaskList{deviceId, kind, backupId, true, false};
    TaskFamily::context().engine.post(kLoadTaskPage, new TaskPageRequest{deviceId, backupId, kind, offset, TRANSFER_LIST_PAGE_SIZE},
        LINK_GROUP_TASK_LIST);
}

bool TaskWindow::acceptsPage(const TaskPageResult& page)
{
    // Backup-task lists are asked for by backup operations, not by a
    // selection; only the all-devices window shows them.
    const bool backupList = page.kind == TASK_LIST_KIND_BACKUP_TASKS || page.kind == TASK_LIST_KIND_BACKUP_FILES;
    // A non-backup page is this window's only if its device, kind and backup id all match the last
    // request.
    const bool mine = backupList ? !isDeviceWindow()
                                 : page.facc_id == wanted.deviceId && page.kind == wanted.kind &&
                                       page.backup_id == wanted.backupId;
    if (mine) {
        wanted.pending = false;
        if (wanted.changedMeanwhile && !backupList) {
            // Shown now, and asked for once more so that rows announced or
            // removed meanwhile are not lost.
            wanted.changedMeanwhile = false;
            wanted.pending = true;
            TaskFamily::context().engine.post(kLoadTaskPage,
                new TaskPageRequest{page.facc_id, page.backup_id, page.kind, page.offset, TRANSFER_LIST_PAGE_SIZE},
                LINK_GROUP_TASK_LIST);
        }
        return true;
    }
    // Page requests of all windows share one coalescing queue: another
    // window's newer request may have replaced this one's. A window still
    // waiting for its list asks again.
    if (wanted.pending && !wanted.deviceId.empty() && wanted.kind != 0)
        TaskFamily::context().engine.post(kLoadTaskPage,
            new TaskPageRequest{wanted.deviceId, wanted.backupId, wanted.kind, pageStart(), TRANSFER_LIST_PAGE_SIZE},
            LINK_GROUP_TASK_LIST);
    // A page that is not this window's is refused even when a new request was just posted.
    return false;
}

void TaskWindow::noteListChanged(const std::string& deviceId, int32_t kind)
{
    // Marks the change only while a request for that device and kind is still waiting. acceptsPage
    // then asks once more.
    if (wanted.pending && wanted.deviceId == deviceId && wanted.kind == kind) wanted.changedMeanwhile = true;
}

// Page index times page size; for example, index 2 with size 50 starts at offset 100.
int64_t TaskWindow::pageStart() const { return static_cast<int64_t>(pager->pageSize) * pager->currentPage; }

void TaskWindow::onPageChanged(int64_t offset, void* window)
{
    // A static callback: the window comes in as void*.
    auto* w = static_cast<TaskWindow*>(window);
    // A negative offset shows the weak hint and posts nothing.
    if (offset < 0) {
        WeakHintUI::getTaskWindowInstance()->show(L"页码超出有效范围", true);
        return;
    }
    w->showLoading();
    // Passing the backup id keeps paging inside the same backup task's file list.
    w->requestPage(w->currentPage.facc_id, w->currentBackupTaskId(), w->currentPage.kind, offset);
}

int32_t TaskWindow::currentBackupTaskId() const
{
    // -1 unless a backup-file list is on show and the selected kind row leads to a known device
    // group.
    if (currentPage.kind != TASK_LIST_KIND_BACKUP_FILES || !selectedTypeEntry) return -1;
    auto info = typeEntryInfos.find(selectedTypeEntry);
    if (info == typeEntryInfos.end()) return -1;
    auto group = deviceGroups.find(info->second.device);
    return group == deviceGroups.end() ? -1 : group->second.backupTaskId;
}

BackupTaskInfo* TaskWindow::findBackupTaskRow(int32_t backupId)
{
    // The pointer is into currentPage.backupTasks, so it is valid only until that vector changes.
    if (currentPage.kind != TASK_LIST_KIND_BACKUP_TASKS) return nullptr;
    for (BackupTaskInfo& t : currentPage.backupTasks)
        if (t.backupId == backupId) return &t;
    return nullptr;
}

// ----- counts -----

void TaskWindow::onEntryRefreshed(const TaskCountsResult& result)
{
    TaskDeviceEntry* entry = nullptr;
    if (!deviceEntries.findValue(result.facc_id, entry)) return;
    const std::wstring name = TaskFamily::context().engine.getDeviceDisplayName(result.facc_id);
    entry->nameLabel->SetText(name.c_str());
    entry->nameLabel->SetToolTip(name.c_str());
    fitLabelWidth(entry->nameLabel);
    // These stored counts feed defaultListKind, the toolbar and the local fix-ups.
    statusCounts[result.facc_id] = result.counts;
    const TransferStatusCounts& c = result.counts;
    const int64_t u = sumUnfinishedCounts(c.uploadCounts);
    const int64_t dn = sumUnfinishedCounts(c.downloadCounts);
    // Finished covers uploads and downloads plus each backup task's status 7 count. The device
    // badge adds up the unfinished counts of uploads, downloads and backups; for example, 3 + 1 +
    // 2 gives 6.
    int64_t f = sumFinishedCounts(c.uploadCounts) + sumFinishedCounts(c.downloadCounts);
    int64_t bk = 0;
    for (const auto& [id, counts] : c.backupFileCounts) {
        bk += sumUnfinishedCounts(counts);
        f += countOfList(counts, 7);
    }
    entry->setCount(u + dn + bk);
    // Every entry in deviceEntries was given a group by addDeviceGroup.
    const TaskDeviceGroup& g = deviceGroups[entry];
    g.uploads->setCount(u);
    g.downloads->setCount(dn);
    g.autoBackup->setCount(bk);
    g.finished->setCount(f);
    updateToolbar();
}

namespace {
// The status map the local fix-ups act on: uploads or downloads of the
// device on show; null for other lists or without counts.
std::map<int32_t, int64_t>* fixUpMap(TaskWindow& w, int32_t kind)
{
    auto it = w.statusCounts.find(w.currentPage.facc_id);
    if (it == w.statusCounts.end()) return nullptr;
    if (kind == TASK_LIST_KIND_UPLOAD) return &it->second.uploadCounts;
    if (kind == TASK_LIST_KIND_DOWNLOAD) return &it->second.downloadCounts;
    return nullptr;
}
}  // namespace

void TaskWindow::takeActiveCount(int32_t kind, int32_t previousStatus)
{
    std::map<int32_t, int64_t>* m = fixUpMap(*this, kind);
    if (!m) return;
    // The row's own status when it was counted; otherwise the first active
    // status with rows, waiting first. Downloads are counted as waiting (8)
    // or transferring (6), so a transferring download is taken from 6.
    if (isActiveStatus(previousStatus) && countOfList(*m, previousStatus) > 0) {
        (*m)[previousStatus] -= 1;
        return;
    }
    // Example: an upload with previous status 2 and counts {1: 0, 6: 3}. Status 0 is absent and
    // status 1 is zero, so status 6 drops to 2. If no status has a count, nothing changes.
    static const int32_t uploadOrder[] = {0, 1, 6, 9, 5};
    static const int32_t downloadOrder[] = {8, 6, 0, 1, 9, 5};
    if (kind == TASK_LIST_KIND_UPLOAD) {
        for (int32_t s : uploadOrder)
            if (countOfList(*m, s) > 0) return void((*m)[s] -= 1);
    } else {
        for (int32_t s : downloadOrder)
            if (countOfList(*m, s) > 0) return void((*m)[s] -= 1);
    }
}

void TaskWindow::countActiveAs(int32_t status, int32_t kind, int32_t previousStatus)
{
    std::map<int32_t, int64_t>* m = fixUpMap(*this, kind);
    if (!m) return;
    // Read before takeActiveCount, which may lower this same status. That decrement is then
    // overwritten by before + 1.
    const int64_t before = countOfList(*m, status);
    takeActiveCount(kind, previousStatus);
    (*m)[status] = before + 1;
}

void TaskWindow::countStoppedAsWaiting(int32_t kind, int32_t previousStatus)
{
    std::map<int32_t, int64_t>* m = fixUpMap(*this, kind);
    if (!m) return;
    (*m)[kind == TASK_LIST_KIND_UPLOAD ? TRANSFER_STATUS_WAITING : TRANSFER_STATUS_WAITING_DOWNLOAD] += 1;
    // The count of its previous status 2 or 3 drops by one. Without that count, status 3 is tried
    // first, then status 2.
    if ((previousStatus == 2 || previousStatus == 3) && countOfList(*m, previousStatus) > 0) {
        (*m)[previousStatus] -= 1;
        return;
    }
    for (int32_t s : {3, 2})
        if (countOfList(*m, s) > 0) return void((*m)[s] -= 1);
}

// ----- toolbar -----

void TaskWindow::updateToolbar()
{
    // Everything is hidden first, so a device without counts, or a list kind not listed below,
    // shows no buttons.
    cellOf(addBackupButton)->SetVisible(false);
    for (CommonSecondButton* b : {pauseAllButton, startAllButton, deleteAllButton, clearRecordsButton})
        cellOf(b)->SetVisible(false);
    auto it = statusCounts.find(currentPage.facc_id);
    if (it == statusCounts.end()) return;
    TransferStatusCounts& c = it->second;
    // Shows pause-all, start-all and delete-all, each enabled by its own test.
    auto three = [&](bool pause, bool start, bool remove) {
        setButtonEnabled(pauseAllButton, pause);
        setButtonEnabled(startAllButton, start);
        setButtonEnabled(deleteAllButton, remove);
    };
    switch (currentPage.kind) {
    case TASK_LIST_KIND_UPLOAD:
    case TASK_LIST_KIND_DOWNLOAD: {
        const auto& m = currentPage.kind == TASK_LIST_KIND_UPLOAD ? c.uploadCounts : c.downloadCounts;
        three(sumActiveCounts(m) > 0, sumPausedOrFailedCounts(m) > 0, sumUnfinishedCounts(m) > 0);
        break;
    }
    case TASK_LIST_KIND_FINISHED: {
        bool any = sumFinishedCounts(c.uploadCounts) > 0 || sumFinishedCounts(c.downloadCounts) > 0;
        for (const auto& [id, m] : c.backupFileCounts) any = any || sumFinishedCounts(m) > 0;
        setButtonEnabled(clearRecordsButton, any);
        break;
    }
    case TASK_LIST_KIND_BACKUP_TASKS: {
        cellOf(addBackupButton)->SetVisible(true);
        bool active = false, stopped = false;
        for (const auto& [id, m] : c.backupFileCounts) {
            active = active || sumActiveCounts(m) > 0;
            stopped = stopped || sumPausedOrFailedCounts(m) > 0;
        }
        // Delete-all is enabled whenever any backup task has counts, even if all of its files are
        // finished.
        three(active, stopped, !c.backupFileCounts.empty());
        break;
    }
    case TASK_LIST_KIND_BACKUP_FILES: {
        const auto& m = c.backupFileCounts[currentBackupTaskId()];
        three(sumActiveCounts(m) > 0, sumPausedOrFailedCounts(m) > 0, sumUnfinishedCounts(m) > 0);
        break;
    }
    default:
        break;
    }
}

// ----- whole-list operations -----

namespace {
// Each device has a queue of its own for each of the two operations, served
// in the order of the clicks: a slow command of one device never holds up
// another's, and none replaces another (a start-all after a pause-all of the
// same list must come after it).
void postPauseAll(TaskWindow* w, bool pause)
{
    w->showLoading();
    ProcessHelper& ph = TaskFamily::context().engine;
    const std::string& d = w->currentPage.facc_id;
    // The queue name is the device id plus the operation's suffix, which gives one queue per
    // device per operation.
    const int queue = ph.registerTaskQueue(d + QueueSuffix::PAUSE_ALL, TASK_PAUSE_ALL);
    // The backup id is -1 unless a backup-file list is on show.
    ph.postFifo(kPauseAll, queue, new PauseAllJob{queue, d, w->currentBackupTaskId(), w->currentPage.kind, pause});
}

void postRemoveAll(TaskWindow* w, int32_t backupId)
{
    w->showLoading();
    ProcessHelper& ph = TaskFamily::context().engine;
    const std::string& d = w->currentPage.facc_id;
    const int queue = ph.registerTaskQueue(d + QueueSuffix::REMOVE_ALL, TASK_REMOVE_ALL);
    ph.postFifo(kRemoveAll, queue, new RemoveAllJob{queue, d, backupId, w->currentPage.kind});
}
}  // namespace

void TaskWindow::onPauseAllClicked(void* window) { postPauseAll(static_cast<TaskWindow*>(window), true); }

void TaskWindow::onStartAllClicked(void* window) { postPauseAll(static_cast<TaskWindow*>(window), false); }

void TaskWindow::onDeleteAllClicked(void* window)
{
    auto* w = static_cast<TaskWindow*>(window);
    postRemoveAll(w, w->currentBackupTaskId());
}

// Clearing records always passes -1, while delete-all passes the current backup task.
void TaskWindow::onClearRecordsClicked(void* window) { postRemoveAll(static_cast<TaskWindow*>(window), -1); }

void TaskWindow::onBulkOperationDone(const std::string& deviceId, int32_t kind)
{
    // Reloads the same page at the same offset, but only for the list the operation acted on.
    if (deviceId != currentPage.facc_id || kind != currentPage.kind) return;
    onPageChanged(pageStart(), this);
    updateToolbar();
}

// Uploads also wake every backup of the device, downloads wake only downloads, and backup files
// wake only backups. Any other kind just refreshes the counts.
void TaskWindow::wakeAfterBulkOperation(const std::string& deviceId, int32_t kind)
{
    ProcessHelper& ph = TaskFamily::context().engine;
    auto wakeBackups = [&] {
        for (int32_t id : TaskFamily::context().store.getBackupIds(deviceId)) {
            ph.startBackupCalcFile(deviceId, id);
            ph.startBackupUploadFile(deviceId, id);
        }
    };
    if (kind == TASK_LIST_KIND_UPLOAD) {
        ph.startUploadTasks(deviceId);
        wakeBackups();
    } else if (kind == TASK_LIST_KIND_DOWNLOAD) {
        ph.startDownloadTasks(deviceId);
    } else if (kind == TASK_LIST_KIND_BACKUP_FILES) {
        wakeBackups();
    }
    refreshEntry(deviceId);
}

void TaskWindow::onLocateResult(const LocateTaskJob& answer)
{
    if (answer.facc_id != currentPage.facc_id) return;
    CommonTableRow* row = nullptr;
    CommonTableUI* table = nullptr;
    // Operations sit in cell 3 of the upload, download and backup-file tables, and in cell 4 of
    // the finished table.
    unsigned cell = 3;
    if (currentPage.kind == TASK_LIST_KIND_FINISHED) {
        finishedRows.findValue(FinishedRowKey{answer.file_id, answer.kind}, row);
        table = finishedTable;
        cell = 4;
    } else if (answer.kind == TASK_LIST_KIND_UPLOAD) {
        uploadRows.findValue(answer.file_id, row);
        table = uploadsTable;
    } else if (answer.kind == TASK_LIST_KIND_DOWNLOAD) {
        downloadRows.findValue(answer.file_id, row);
        table = downloadsTable;
    } else if (answer.kind == TASK_LIST_KIND_BACKUP_FILES) {
        backupFileRows.findValue(answer.file_id, row);
        table = backupFilesTable;
    }
    // A missing row also covers the case where no table was chosen, so table is never read while
    // null.
    if (!row) return;
    if (auto* ops = dynamic_cast<TaskOperations*>(table->getCell(row, cell)))
        ops->locateButton->SetToolTip(answer.text.c_str());
}
