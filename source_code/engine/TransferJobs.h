#pragma once
// The job kinds of the transfer list (JobKind.h); TransferInstall.cpp names
// their handlers in the dispatch table. Records: TransferRecords.h.

#include "engine/JobKind.h"
#include "engine/TransferRecords.h"

// ----- TransferPages.cpp
// Transfer-list pages and rows (TASK_LOAD_TASK_PAGE, TASK_RELOAD_TASK_PAGE,
// TASK_FETCH_TASK_ROWS): read from the store and sent to the list.
class TransferPages : public JobKind {
public:
    using JobKind::JobKind;
    // A page with its list's total.
    void loadTaskPageMain(TaskPageRequest& request);
    // The same page again, without the total.
    void reloadTaskPageMain(TaskPageRequest& request);
    // A few rows at the end of a shown page.
    void fetchTaskRowsMain(TaskRowsRequest& request);
};

// ----- TransferControl.cpp
// Transfer control (TASK_PAUSE_FILE_TASKS, TASK_PAUSE_ALL, TASK_REMOVE_ALL):
// pause or start selected rows or a device's whole list, remove a whole list.
// The dispatcher hands each job back to the UI as its result.
class TransferControl : public JobKind {
public:
    using JobKind::JobKind;
    void pauseFileTasksMain(FileTaskPauseJob& job);
    void pauseAllMain(PauseAllJob& job);
    void removeAllMain(RemoveAllJob& job);
};
