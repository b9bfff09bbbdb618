#include "helper/ProcessHelper/BackupRoutes.h"
#include "backup/BackupServices.h"

#include "backup/BackupTasksWindow.h"
#include "backup/BackupWindow.h"
#include "backup/NasLabelSelectUI.h"
#include "helper/ProcessHelper/BackupRecords.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/dbhelper/DBHelper.h"
#include "helper/tasks/TaskIds.h"

void BackupResultHandlers::showBackupTasks(TaskPayload& payload)
{
    BackupTasksWindow* window = BackupTasksWindow::existingInstance();
    if (const auto* result = payload.as<BackupTaskListResult>(); result && window)
        window->onBackupTasksLoaded(*result);
}

void BackupResultHandlers::showBackupDestination(TaskPayload& payload)
{
    BackupTasksWindow* window = BackupTasksWindow::existingInstance();
    if (const auto* result = payload.as<BackupDestinationResult>(); result && window)
        window->setDestinationText(result->facc_id, result->backup_id, result->text);
}

void BackupResultHandlers::addBackupTaskCard(TaskPayload& payload)
{
    BackupTasksWindow* window = BackupTasksWindow::existingInstance();
    if (const auto* task = payload.as<BackupTaskInfo>(); task && window) window->addCreatedTask(*task);
}

void BackupResultHandlers::showPickerChildren(TaskPayload& payload)
{
    NasLabelSelectUI* picker = NasLabelSelectUI::existingInstance();
    const auto* result = payload.as<PickerChildrenResult>();
    if (!result || !picker) return;
    if (result->failed)
        picker->onTreeNodesFailed(result->deviceId, result->nodeId);
    else
        picker->onTreeNodesLoaded(result->deviceId, result->nodeId, result->children);
}

void BackupResultHandlers::removeBackupTaskCards(TaskPayload& payload)
{
    BackupTasksWindow* window = BackupTasksWindow::existingInstance();
    if (const auto* job = payload.as<BackupTaskIdsJob>(); job && window) window->removeTasks(job->backup_ids);
}

namespace {

// The backup tasks window's tasks as the confirm box deletes or rescans
// them.
class BackupTaskConfirm final : public BackupTaskConfirmHost {
public:
    HWND confirmOwner() override
    {
        BackupTasksWindow* window = BackupTasksWindow::existingInstance();
        return window ? window->GetHWND() : nullptr;
    }

    std::string backupTaskDevice(int taskId) override { return DBHelper::getInstance().getBackupFaccId(taskId); }

    void deleteBackupTask(const std::string& deviceId, int taskId) override
    {
        ProcessHelper::getInstance().postFifo(kDeleteBackupTasks, new BackupTaskIdsJob{deviceId, {taskId}});
    }

    void rescanBackupTask(const std::string& deviceId, int taskId) override
    {
        // A task whose row is gone has no device to scan for.
        if (deviceId.empty()) return;
        ProcessHelper& ph = ProcessHelper::getInstance();
        const int queue =
            ph.registerTaskQueue(deviceId + "_" + std::to_string(taskId) + QueueSuffix::BACKUP_SCAN, TASK_BACKUP_SCAN);
        ph.post(kBackupScan, queue, new BackupQueueJob{queue, deviceId, taskId, true}, LINK_GROUP_NONE);
    }
};

}  // namespace

BackupTaskConfirmHost& BackupTasksConfirmHost()
{
    static BackupTaskConfirm host;
    return host;
}

void ShowBackupTasksWindow(const std::string& deviceId) { BackupTasksWindow::getInstance()->showDevice(deviceId); }

void InstallBackupEngineHooks()
{
    UiHooks hooks = GetUiHooks();
    hooks.clearBackupFolderMark = &clearBackupFolderMark;
    SetUiHooks(hooks);
}
