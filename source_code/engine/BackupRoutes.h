/*
 * Binds each automatic-backup task id to its payload type and handling member as constexpr
 * JobRoute constants, and installBackupHandlers installs every one of them on the task engine. The
 * ProcessHelper routes run the watcher, change batches, scan, recount, calc and upload, and the
 * BackupTaskOps routes answer list, destination, delete, pause and locate requests.
 */
#pragma once
// Job routes of automatic backup (JobRoute.h).

#include <string>

#include "engine/BackupRecords.h"
#include "engine/BackupTaskOps.h"
#include "engine/JobRoute.h"

inline constexpr JobRoute<TASK_DO_NAS_BACKUP, BackupJob, &ProcessHelper::nasBackupMain> kNasBackup{};
inline constexpr JobRoute<TASK_BACKUP_FILE_CHANGES, BackupChangeBatch, &ProcessHelper::backupFileChangesMain>
    kBackupFileChanges{};
// Scan, recount and destination share BackupQueueJob; for the scan, its full_rescan flag leaves
// the time marks at zero.
inline constexpr JobRoute<TASK_BACKUP_SCAN, BackupQueueJob, &ProcessHelper::backupScanMain> kBackupScan{};
inline constexpr JobRoute<TASK_UPDATE_BACKUP_TOTAL_INFO, BackupQueueJob, &ProcessHelper::updateBackupTotalInfoMain>
    kUpdateBackupTotalInfo{};
inline constexpr JobRoute<TASK_BACKUP_CALC_FILE, DeviceArgJob, &ProcessHelper::backupCalcFileMain> kBackupCalcFile{};
inline constexpr JobRoute<TASK_BACKUP_UPLOAD_FILE, DeviceArgJob, &ProcessHelper::backupUploadFileMain>
    kBackupUploadFile{};
// The payload is a bare device id string, answered with a BackupTaskListResult.
inline constexpr JobRoute<TASK_GET_BACKUP_TASK, std::string, &BackupTaskOps::getBackupTasksMain> kGetBackupTasks{};
inline constexpr JobRoute<TASK_BACKUP_DESTINATION, BackupQueueJob, &BackupTaskOps::getBackupDestinationMain>
    kBackupDestination{};
inline constexpr JobRoute<TASK_DELETE_BACKUP_TASKS, BackupTaskIdsJob, &BackupTaskOps::deleteBackupTasksMain>
    kDeleteBackupTasks{};
inline constexpr JobRoute<TASK_PAUSE_BACKUP_TASKS, BackupTaskPauseJob, &BackupTaskOps::pauseBackupTasksMain>
    kPauseBackupTasks{};
inline constexpr JobRoute<TASK_LOCATE_TASK, LocateTaskJob, &BackupTaskOps::locateTaskMain> kLocateTask{};
