// The dispatcher's handlers of the transfer-list results. Each hands its
// payload to the all-devices window and then, when the result's device has
// a window of its own, to that window; results of backup tasks, automatic
// re-uploads and deferred uploads go to the all-devices window alone.
#pragma once

class TaskPayload;

namespace TaskResults {
void showTransferCounts(TaskPayload& payload);   // TaskCountsResult
void showTaskPage(TaskPayload& payload);         // TaskPageResult
void removeTaskRows(TaskPayload& payload);       // FileTaskIdsJob
void updateFileTask(TaskPayload& payload);       // FileTaskUpdate
void insertTaskRows(TaskPayload& payload);       // TaskRowsResult, new rows
void appendTaskRows(TaskPayload& payload);       // TaskRowsResult, fetched rows
void syncTaskPage(TaskPayload& payload);         // TaskPageResult of a reload
void applyPauseResult(TaskPayload& payload);     // FileTaskPauseJob
void finishPauseAll(TaskPayload& payload);       // PauseAllJob
void finishRemoveAll(TaskPayload& payload);      // RemoveAllJob
void markBackupScanDone(TaskPayload& payload);   // BackupTaskRef
void markBackupScanning(TaskPayload& payload);   // BackupTaskRef
void removeBackupTasks(TaskPayload& payload);    // BackupTaskIdsJob
void showLocateText(TaskPayload& payload);       // LocateTaskJob
void showBackupTotals(TaskPayload& payload);     // BackupTotalsNotice
void showUploadDeferred(TaskPayload& payload);   // FileTaskDeferred
void showReuploadReset(TaskPayload& payload);    // device id (std::string)
// Adds these routes to the dispatcher (the transfer row's change is the
// main window's: it also lists the place shown again).
void registerRoutes();
}  // namespace TaskResults
