// The backup windows' side of the shell: the dispatcher's handlers of their
// results, and the hooks through which the menu, the confirm box and the
// engine reach them.
#pragma once

#include <string>

class TaskPayload;

namespace BackupResults {
void showBackupTasks(TaskPayload& payload);        // BackupTaskListResult
void showBackupDestination(TaskPayload& payload);  // BackupDestinationResult
void addBackupTaskCard(TaskPayload& payload);      // BackupTaskInfo
void showPickerChildren(TaskPayload& payload);     // PickerChildrenResult
// The transfer lists first, then the backup tasks window.
void removeBackupTasks(TaskPayload& payload);      // BackupTaskIdsJob
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace BackupResults

// Fills the confirm box's and the engine's hooks of the backup windows (UI
// thread, at start-up).
void InstallBackupWindowServices();
// The device's backup tasks window (the device menu's 备份设置 row).
void ShowBackupTasksWindow(const std::string& deviceId);
