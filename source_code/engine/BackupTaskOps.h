#pragma once
// Backup task operations (TASK_GET_BACKUP_TASK, TASK_BACKUP_DESTINATION,
// TASK_DELETE_BACKUP_TASKS, TASK_PAUSE_BACKUP_TASKS, TASK_LOCATE_TASK).

#include <string>

#include "engine/BackupRecords.h"
#include "engine/JobKind.h"
#include "results/TaskRecords.h"

class BackupTaskOps : public JobKind {
public:
    using JobKind::JobKind;
    // A device's backup tasks.
    void getBackupTasksMain(std::string& deviceId);
    // The destination text of a task.
    void getBackupDestinationMain(BackupQueueJob& job);
    void deleteBackupTasksMain(BackupTaskIdsJob& job);
    // Pauses or starts tasks and wakes their queues.
    void pauseBackupTasksMain(BackupTaskPauseJob& job);
    // Where a transfer row comes from and goes to (its text in `job`).
    void locateTaskMain(LocateTaskJob& job);
};
