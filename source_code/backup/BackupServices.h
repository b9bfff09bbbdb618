// The backup windows' side of the shell: the dispatcher's handlers of their
// results, the host the confirm box acts on a task through, and the
// engine's hook into them.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"
#include "ui/base/ConfirmHosts.h"

#include <string>

class BackupResultHandlers final : public BackupResults {
public:
    void showBackupTasks(TaskPayload& payload) override;        // BackupTaskListResult
    void showBackupDestination(TaskPayload& payload) override;  // BackupDestinationResult
    void addBackupTaskCard(TaskPayload& payload) override;      // BackupTaskInfo
    void showPickerChildren(TaskPayload& payload) override;     // PickerChildrenResult
    // The backup tasks window's cards (the transfer lists follow the same
    // result before it).
    void removeBackupTaskCards(TaskPayload& payload) override;  // BackupTaskIdsJob
};

// The backup tasks window's host of the confirm box: the box is modal over
// that window, and its OK deletes or rescans the task through the engine.
BackupTaskConfirmHost& BackupTasksConfirmHost();
// Fills the engine's hook into the backup windows (UI thread, at start-up).
void InstallBackupEngineHooks();
// The device's backup tasks window (the device menu's 备份设置 row).
void ShowBackupTasksWindow(const std::string& deviceId);
