// The transfer lists' side of the results. Each hands its record to the
// all-devices window and then, when the result's device has a window of its
// own, to that window; results of backup tasks, automatic re-uploads and
// deferred uploads go to the all-devices window alone.
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"

class TaskListResultHandlers final {
public:
    // Routes the transfer rows', pages' and backup scans' results to this
    // family's handlers.
    void routeResults(ResultRoutes& routes);

    void showTransferCounts(TaskCountsResult& counts);
    void showTaskPage(TaskPageResult& page);
    void syncTaskPage(TaskPageResult& page);
    void insertTaskRows(TaskRowsResult& rows);
    void appendTaskRows(TaskRowsResult& rows);
    void removeTaskRows(FileTaskIdsJob& job);
    void updateFileTask(FileTaskUpdate& update);
    void applyPauseResult(FileTaskPauseJob& job);
    void finishPauseAll(PauseAllJob& job);
    void finishRemoveAll(RemoveAllJob& job);
    void markBackupScanning(BackupTaskRef& ref);
    void markBackupScanDone(BackupTaskRef& ref);
    void showBackupTotals(BackupTotalsNotice& notice);
    void showLocateText(LocateTaskJob& job);
    void showUploadDeferred(FileTaskDeferred& notice);
    void showReuploadReset(std::string& deviceId);
    // Backup tasks removed: their rows leave the lists (the backup tasks
    // window follows the same result after them).
    void removeBackupTaskRows(BackupTaskIdsJob& job);
};
