// The backup windows' side of the shell: the dispatcher's handlers of their
// results and the host the confirm box acts on a task through.
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"
#include "ui/base/ConfirmHosts.h"

#include <string>

class BackupResultHandlers final {
public:
    // Routes the backup tasks', destinations' and picker's results to this
    // family's handlers.
    void routeResults(ResultRoutes& routes);

    void showBackupTasks(BackupTaskListResult& result);
    void showBackupDestination(BackupDestinationResult& result);
    void addBackupTaskCard(BackupTaskInfo& task);
    void showPickerChildren(PickerChildrenResult& result);
    // The backup tasks window's cards (the transfer lists follow the same
    // result before it).
    void removeBackupTaskCards(BackupTaskIdsJob& job);
};

// The backup tasks window's host of the confirm box: the box is modal over
// that window, and its OK deletes or rescans the task through the engine.
BackupTaskConfirmHost& BackupTasksConfirmHost();
// The device's backup tasks window (the device menu's 备份设置 row).
void ShowBackupTasksWindow(const std::string& deviceId);
