/*
 * Connects the engine's backup results to the backup windows and gives the confirm box a way to
 * act on one task. routeResults binds each result kind to one handler. Every handler reaches its
 * window through existingInstance, which never creates it, so a result that arrives before that
 * window was ever opened is dropped. The confirm host is one function-local static object, and its
 * delete and rescan actions go back to the engine as posted jobs.
 */
#include "engine/BackupRoutes.h"
#include "backup/BackupFamily.h"
#include "backup/BackupServices.h"

#include "backup/BackupTasksWindow.h"
#include "backup/BackupWindow.h"
#include "backup/NasLabelSelectUI.h"
#include "engine/BackupRecords.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "dispatch/ProcessUIHelper.h"
#include "store/DBHelper.h"
#include "results/TaskIds.h"

void BackupResultHandlers::routeResults(ResultRoutes& routes)
{
    routes.route<&BackupResultHandlers::showBackupTasks>(kBackupTaskList, *this);
    routes.route<&BackupResultHandlers::showBackupDestination>(kBackupDestinationRead, *this);
    routes.route<&BackupResultHandlers::addBackupTaskCard>(kBackupTaskAdded, *this);
    routes.route<&BackupResultHandlers::showPickerChildren>(kPickerChildren, *this);
    routes.route<&BackupResultHandlers::removeBackupTaskCards>(kBackupTasksDeleted, *this);
}

void BackupResultHandlers::showBackupTasks(BackupTaskListResult& result)
{
    BackupTasksWindow* window = BackupTasksWindow::existingInstance();
    if (window)
        window->onBackupTasksLoaded(result);
}

void BackupResultHandlers::showBackupDestination(BackupDestinationResult& result)
{
    BackupTasksWindow* window = BackupTasksWindow::existingInstance();
    if (window)
        window->setDestinationText(result.facc_id, result.backup_id, result.text);
}

void BackupResultHandlers::addBackupTaskCard(BackupTaskInfo& task)
{
    BackupTasksWindow* window = BackupTasksWindow::existingInstance();
    if (window) window->addCreatedTask(task);
}

void BackupResultHandlers::showPickerChildren(PickerChildrenResult& result)
{
    NasLabelSelectUI* picker = NasLabelSelectUI::existingInstance();
    if (!picker) return;
    // A failed load still names the device and node, so the picker can tell which request failed.
    if (result.failed)
        picker->onTreeNodesFailed(result.deviceId, result.nodeId);
    else
        picker->onTreeNodesLoaded(result.deviceId, result.nodeId, result.children);
}

void BackupResultHandlers::removeBackupTaskCards(BackupTaskIdsJob& job)
{
    BackupTasksWindow* window = BackupTasksWindow::existingInstance();
    if (window) window->removeTasks(job.backup_ids);
}

namespace {

// The backup tasks window's tasks as the confirm box deletes or rescans
// them.
class BackupTaskConfirm final : public BackupTaskConfirmHost {
public:
    HWND confirmOwner() override
    {
        BackupTasksWindow* window = BackupTasksWindow::existingInstance();
        // Null when the tasks window was never made; the box is then given no owner window.
        return window ? window->GetHWND() : nullptr;
    }

    std::string backupTaskDevice(int taskId) override { return BackupFamily::context().store.getBackupFaccId(taskId); }

    void deleteBackupTask(const std::string& deviceId, int taskId) override
    {
        // A job with exactly one task id; it has the job type that kBackupTasksDeleted hands to
        // removeBackupTaskCards.
        BackupFamily::context().engine.postFifo(kDeleteBackupTasks, new BackupTaskIdsJob{deviceId, {taskId}});
    }

    void rescanBackupTask(const std::string& deviceId, int taskId) override
    {
        // A task whose row is gone has no device to scan for.
        if (deviceId.empty()) return;
        ProcessHelper& ph = BackupFamily::context().engine;
        // Each task gets its own scan queue, named after device and task: device "abc" with task 7
        // gives "abc_7" followed by the scan suffix. Rescans of different tasks therefore never
        // share a queue.
        const int queue =
            ph.registerTaskQueue(deviceId + "_" + std::to_string(taskId) + QueueSuffix::BACKUP_SCAN, TASK_BACKUP_SCAN);
        ph.post(kBackupScan, queue, new BackupQueueJob{queue, deviceId, taskId, true}, LINK_GROUP_NONE);
    }
};

}  // namespace

BackupTaskConfirmHost& BackupTasksConfirmHost()
{
    // A single host for the whole process, built on the first call and reused by every confirm
    // box.
    static BackupTaskConfirm host;
    return host;
}

// getInstance builds the window on first use, unlike the result handlers above, which only reach a
// window that already exists.
void ShowBackupTasksWindow(const std::string& deviceId) { BackupTasksWindow::getInstance()->showDevice(deviceId); }

