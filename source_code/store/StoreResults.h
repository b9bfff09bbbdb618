#pragma once
// The result kinds the store delivers (ResultKind.h): transfer rows that
// changed, were added, deferred or deleted. The engine delivers some of them
// too (ResultKinds.h lists every kind).

#include "store/DBRecords.h"
#include "results/ResultKind.h"
#include "results/TaskIds.h"

// A transfer row's status or progress changed.
inline constexpr ResultKind<TASK_UPDATE_FILE_TASK, FileTaskUpdate> kFileTaskChanged{};
// Rows were queued (uploads or downloads added).
inline constexpr ResultKind<TASK_FILE_TASKS_ADDED, TaskRowsResult> kFileTasksAdded{};
// An upload waits (its device place is not there yet).
inline constexpr ResultKind<TASK_FILE_TASK_DEFERRED, FileTaskDeferred> kUploadDeferred{};
// Rows were deleted from a transfer list.
inline constexpr ResultKind<TASK_DELETE_FILE_TASKS, FileTaskIdsJob> kFileTasksDeleted{};
