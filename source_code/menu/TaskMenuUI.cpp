/*
 * Builds the context menu of the transfer and backup lists and turns its rows into jobs posted to
 * the engine. A builder records the device, the list kind, the backup id and the chosen ids, then
 * rebuilds the rows and pops the menu. The handlers read those members later, so they act on what
 * the last builder wrote. Transfer rows are split into startable and pausable groups, with file
 * ids kept in step with their kinds, while backup rows keep backup ids. Each handler hides the
 * menu after posting.
 */
#include "engine/TransferRoutes.h"
#include "menu/MenuFamily.h"
#include "engine/EngineRoutes.h"
#include "engine/BackupRoutes.h"
#include "menu/TaskMenuUI.h"

#include "engine/BackupRecords.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIWin32.h"
#include "task/TaskWindow.h"
#include "ui/common/WeakHintUI.h"

TaskMenuUI* TaskMenuUI::getInstance()
{
    static TaskMenuUI* menu = new TaskMenuUI();
    return menu;
}

void TaskMenuUI::addRow(const wchar_t* text, void (*onClick)(void*))
{
    // Unlike newMenuRow, this leaves onClickContext unset; the handlers here ignore their
    // argument.
    auto* row = new CommonMenuButton();
    row->label->SetText(text);
    row->onClick = onClick;
    addItem(row);
}

void TaskMenuUI::hideMenu()
{
    // The shown flag goes first, so the focus-loss hook does not run.
    shown = false;
    // The window is hidden only when it exists, but the flag is cleared either way.
    if (GetHWND()) ::ShowWindow(GetHWND(), SW_HIDE);
}

std::list<std::wstring> TaskMenuUI::rowTexts() const
{
    std::list<std::wstring> texts;
    if (!list) return texts;
    for (int i = 0; i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<CommonMenuButton*>(list->GetItemAt(i));
        // Every item that is not a row reads as "-", so spacers are not told apart from separators
        // here.
        texts.push_back(row ? std::wstring(row->label->GetText()) : L"-");
    }
    return texts;
}

void TaskMenuUI::showForTransfers(const std::string& device, int32_t kind, const std::list<TaskMenuRow>& rows,
                                  int32_t backup, bool isFinished)
{
    deviceId = device;
    listKind = kind;
    backupId = backup;
    finished = isFinished;
    // The groups are emptied so a previous selection does not carry into this menu's handlers.
    pauseIds.clear();
    pauseKinds.clear();
    startIds.clear();
    startKinds.clear();
    clear();
    for (const TaskMenuRow& row : rows) {
        // Paused or failed rows can be started; a row with any other status goes to the pausable
        // group. Ids and kinds are pushed in step, so each id list stays aligned with its kind
        // list.
        const bool startable = row.status == TRANSFER_STATUS_PAUSED || row.status == TRANSFER_STATUS_FAILED;
        (startable ? startIds : pauseIds).push_back(row.fileId);
        (startable ? startKinds : pauseKinds).push_back(row.kind);
    }
    // A finished list gets only 删除. Otherwise 暂停 and 开始 appear only when their group is non-empty,
    // and the separator is added in either case.
    if (listKind != TASK_LIST_KIND_FINISHED) {
        if (!pauseIds.empty()) addRow(L"暂停", &onPause);
        if (!startIds.empty()) addRow(L"开始", &onStart);
        addSeparator();
    }
    addRow(L"删除", &onDelete);
    popup(-1, -1);
}

void TaskMenuUI::showForBackups(const std::string& device, const std::list<int32_t>& ids)
{
    deviceId = device;
    listKind = 4;
    pauseIds.clear();
    pauseKinds.clear();
    startIds.clear();
    startKinds.clear();
    backupIds = ids;
    clear();
    // All four action rows are added whatever the states of the chosen backups.
    addRow(L"暂停", &onPause);
    addRow(L"开始", &onStart);
    addSeparator();
    addRow(L"删除", &onDelete);
    addSeparator();
    addRow(L"增量备份", &onIncrementalBackup);
    addRow(L"重新备份", &onFullRescan);
    popup(-1, -1);
}

void TaskMenuUI::postPause(bool pause)
{
    ProcessHelper& ph = MenuFamily::context().engine;
    // Backup lists send every id in backupIds together with the pause flag. File lists send only
    // one group: pausable ids for a pause, startable ids for a start.
    if (listKind == TASK_LIST_KIND_BACKUP_TASKS) {
        TaskWindow::getInstance()->showLoading();
        ph.postFifo(kPauseBackupTasks,
                        new BackupTaskPauseJob{deviceId, std::vector<int>(backupIds.begin(), backupIds.end()), pause});
    } else {
        // For a start, the job carries only the startable ids, so running rows in the same
        // selection are left alone.
        const std::list<int64_t>& ids = pause ? pauseIds : startIds;
        ph.postFifo(kPauseFileTasks, new FileTaskPauseJob{deviceId, listKind, pause, backupId,
                                                                    std::vector<int64_t>(ids.begin(), ids.end())});
    }
    hideMenu();
}

void TaskMenuUI::onPause(void*) { getInstance()->postPause(true); }

void TaskMenuUI::onStart(void*) { getInstance()->postPause(false); }

void TaskMenuUI::onDelete(void*)
{
    TaskMenuUI* m = getInstance();
    ProcessHelper& ph = MenuFamily::context().engine;
    if (m->listKind == TASK_LIST_KIND_BACKUP_TASKS) {
        ph.postFifo(kDeleteBackupTasks,
                        new BackupTaskIdsJob{m->deviceId, std::vector<int>(m->backupIds.begin(), m->backupIds.end())});
        m->hideMenu();
        return;
    }
    // Uploads, downloads and backup files each get one job, in that order.
    const int32_t groupKinds[3] = {1, 2, 5};
    std::vector<int64_t> groups[3];
    auto sort = [&](const std::list<int64_t>& ids, const std::list<int32_t>& kinds) {
        auto k = kinds.begin();
        // Ids and kinds are walked together, and the walk stops at the end of the shorter list.
        for (auto id = ids.begin(); id != ids.end() && k != kinds.end(); ++id, ++k)
            for (int g = 0; g < 3; ++g)
                if (*k == groupKinds[g]) groups[g].push_back(*id);
    };
    sort(m->pauseIds, m->pauseKinds);
    sort(m->startIds, m->startKinds);
    for (int g = 0; g < 3; ++g) {
        if (groups[g].empty()) continue;
        auto* job = new FileTaskIdsJob;
        job->deviceId = m->deviceId;
        // Only the group of kind 5 carries the menu's backup id; the other groups send -1.
        job->backupId = groupKinds[g] == 5 ? m->backupId : -1;
        job->finished = m->finished;
        job->listKind = groupKinds[g];
        job->fileIds = groups[g];
        // Every kind in a job is the group's kind. Example: ids 7 and 9, both of kind 2, become
        // one job with listKind 2 and kinds {2, 2}.
        job->kinds.assign(groups[g].size(), groupKinds[g]);
        ph.postFifo(kDeleteFileTasks, job);
    }
    m->hideMenu();
}

void TaskMenuUI::postScan(bool fullRescan)
{
    ProcessHelper& ph = MenuFamily::context().engine;
    for (int32_t id : backupIds) {
        // Each backup id gets its own scan queue, named from the device id, "_", the backup id and
        // the scan suffix. Example: device "d1" with id 3 gives "d1_3" followed by the suffix.
        const int queue = ph.registerTaskQueue(deviceId + "_" + std::to_string(id) + QueueSuffix::BACKUP_SCAN, TASK_BACKUP_SCAN);
        ph.post(kBackupScan, queue, new BackupQueueJob{queue, deviceId, id, fullRescan}, LINK_GROUP_NONE);
    }
    hideMenu();
    // The hint is shown after the menu is hidden, and its text depends on whether a full rescan
    // was asked for.
    WeakHintUI::getTaskWindowInstance()->show(fullRescan ? L"正在重新扫描备份文件..." : L"正在检查未备份文件...", false);
}

void TaskMenuUI::onIncrementalBackup(void*) { getInstance()->postScan(false); }

void TaskMenuUI::onFullRescan(void*) { getInstance()->postScan(true); }
