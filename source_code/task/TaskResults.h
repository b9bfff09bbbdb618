// The transfer lists' side of the results. Each hands its payload to the
// all-devices window and then, when the result's device has a window of its
// own, to that window; results of backup tasks, automatic re-uploads and
// deferred uploads go to the all-devices window alone.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class TaskListResultHandlers final : public TaskListResults {
public:
    void showTransferCounts(TaskPayload& payload) override;
    void showTaskPage(TaskPayload& payload) override;
    void syncTaskPage(TaskPayload& payload) override;
    void insertTaskRows(TaskPayload& payload) override;
    void appendTaskRows(TaskPayload& payload) override;
    void removeTaskRows(TaskPayload& payload) override;
    void updateFileTask(TaskPayload& payload) override;
    void applyPauseResult(TaskPayload& payload) override;
    void finishPauseAll(TaskPayload& payload) override;
    void finishRemoveAll(TaskPayload& payload) override;
    void markBackupScanning(TaskPayload& payload) override;
    void markBackupScanDone(TaskPayload& payload) override;
    void showBackupTotals(TaskPayload& payload) override;
    void showLocateText(TaskPayload& payload) override;
    void showUploadDeferred(TaskPayload& payload) override;
    void showReuploadReset(TaskPayload& payload) override;
    // Backup tasks removed (BackupTaskIdsJob): their rows leave the lists
    // (the backup tasks window follows the same result after them).
    void removeBackupTaskRows(TaskPayload& payload) override;
};
