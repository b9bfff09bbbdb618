// The dispatcher's handlers of the transfer-list results. Each hands its
// payload to the all-devices window and then, when the result's device has
// a window of its own, to that window; results of backup tasks, automatic
// re-uploads and deferred uploads go to the all-devices window alone.
#pragma once

class TaskPayload;

namespace TaskResults {
// A transfer row's change (FileTaskUpdate); the main window's handler of it
// also lists the place shown again.
void updateFileTask(TaskPayload& payload);
// Backup tasks removed (BackupTaskIdsJob); the backup windows' handler hands
// it on.
void removeBackupTasks(TaskPayload& payload);
// Adds these routes to the dispatcher (the transfer row's change is the
// main window's: it also lists the place shown again).
void registerRoutes();
}  // namespace TaskResults
