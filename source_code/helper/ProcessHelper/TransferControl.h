#pragma once
// Transfer control (TASK_PAUSE_FILE_TASKS, TASK_PAUSE_ALL, TASK_REMOVE_ALL):
// pause or start selected rows or a device's whole list, remove a whole list.
// The dispatcher hands each job back to the UI as its result.

#include "helper/ProcessHelper/TransferRecords.h"

class ProcessHelper;

class TransferControl {
public:
    explicit TransferControl(ProcessHelper& ph) : ph_(ph) {}
    void pauseFileTasksMain(FileTaskPauseJob& job);
    void pauseAllMain(PauseAllJob& job);
    void removeAllMain(RemoveAllJob& job);

private:
    ProcessHelper& ph_;
};
