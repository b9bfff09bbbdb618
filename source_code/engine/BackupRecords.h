#pragma once
// Job and result records of automatic backup: folder watchers, change
// batches, scans and totals, and the backup task operations.
// BackupQueueJob (scan, recount, destination) lives in TaskRecords.h.

#include <cstdint>
#include <string>
#include <vector>

#include "store/DBRecords.h"
#include "platform/win/FolderWatcher.h"

// A backup task's three time marks (Unix seconds: last access, creation,
// last write), or the latest such times a walk saw.
struct BackupScanTimes {
    std::int64_t access = 0;
    std::int64_t create = 0;
    std::int64_t modify = 0;
};

// What the preparation walk of a scan found: the latest times (never below
// the marks it started from), the files counted and their bytes.
struct BackupFolderSurvey {
    BackupScanTimes latest;
    std::int64_t fileCount = 0;
    std::int64_t byteTotal = 0;
};

// TASK_DO_NAS_BACKUP: one task's folder watcher.
struct BackupJob {
    int queue_id = 7024;
    int backup_id = -1;
    // When it was posted (BackupStartStamp); a start posted before the
    // task's watcher was stopped does not start it again.
    std::uint64_t stamp = 0;
};

// TASK_BACKUP_FILE_CHANGES: one batch of changes seen by a task's watcher.
// `changes` are the watcher's records in the order they happened, paths
// relative to `local_path`.
struct BackupChangeBatch {
    int backup_id = -1;
    std::wstring local_path;  // the watched folder, no trailing separator
    std::string facc_id;
    std::wstring label_id;    // carried, not read by the handler
    std::vector<FolderChange> changes;
};

// Result of TASK_BACKUP_SCAN (scan started) and TASK_BACKUP_SCAN_DONE.
struct BackupTaskRef {
    std::string facc_id;
    int backup_id = -1;
};

// Result of TASK_UPDATE_BACKUP_TOTAL_INFO.
struct BackupTotalsNotice {
    std::string facc_id;
    int backup_id = -1;
    std::uint8_t flag = 0;
    std::int64_t total_count = 0;
    std::int64_t total_bytes = 0;
};

// Payload and result of TASK_DELETE_BACKUP_TASKS.
struct BackupTaskIdsJob {
    std::string facc_id;
    std::vector<int> backup_ids;
};

// Payload of TASK_PAUSE_BACKUP_TASKS: true pauses, false starts.
struct BackupTaskPauseJob {
    std::string facc_id;
    std::vector<int> backup_ids;
    bool pause = true;
};

// Payload and result of TASK_LOCATE_TASK.
struct LocateTaskJob {
    std::string facc_id;
    int kind = 0;  // TaskListKind: 1 upload, 2 download, 5 backup file
    std::int64_t file_id = -1;
    std::wstring text;
};

// Result of TASK_GET_BACKUP_TASK (payload: a bare std::string device id).
struct BackupTaskListResult {
    std::string facc_id;
    std::vector<BackupTaskInfo> tasks;
};

// Result of TASK_BACKUP_DESTINATION.
struct BackupDestinationResult {
    int queue_id = 0;
    std::string facc_id;
    int backup_id = -1;
    std::wstring text;
};
