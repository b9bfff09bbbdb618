#pragma once
// Transfer-list pages and rows (TASK_LOAD_TASK_PAGE, TASK_RELOAD_TASK_PAGE,
// TASK_FETCH_TASK_ROWS): read from the store and sent to the list.

#include "helper/ProcessHelper/TransferRecords.h"

class ProcessHelper;

class TransferPages {
public:
    explicit TransferPages(ProcessHelper& ph) : ph_(ph) {}
    // A page with its list's total.
    void loadTaskPageMain(TaskPageRequest& request);
    // The same page again, without the total.
    void reloadTaskPageMain(TaskPageRequest& request);
    // A few rows at the end of a shown page.
    void fetchTaskRowsMain(TaskRowsRequest& request);

private:
    ProcessHelper& ph_;
};
