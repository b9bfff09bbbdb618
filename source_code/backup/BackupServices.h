// The backup windows' side of the shell: the dispatcher's handlers of their
// results, the host the confirm box acts on a task through, and the
// engine's hook into them.
#pragma once

#include "ui/base/ConfirmHosts.h"

#include <string>

class TaskPayload;

namespace BackupResults {
void showBackupTasks(TaskPayload& payload);        // BackupTaskListResult
void showBackupDestination(TaskPayload& payload);  // BackupDestinationResult
void addBackupTaskCard(TaskPayload& payload);      // BackupTaskInfo
void showPickerChildren(TaskPayload& payload);     // PickerChildrenResult
// The backup tasks window's cards (the transfer lists follow the same
// result on a route of their own, registered before this one).
void removeBackupTasks(TaskPayload& payload);      // BackupTaskIdsJob
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace BackupResults

// The backup tasks window's host of the confirm box: the box is modal over
// that window, and its OK deletes or rescans the task through the engine.
BackupTaskConfirmHost& BackupTasksConfirmHost();
// Fills the engine's hook into the backup windows (UI thread, at start-up).
void InstallBackupEngineHooks();
// The device's backup tasks window (the device menu's 备份设置 row).
void ShowBackupTasksWindow(const std::string& deviceId);
