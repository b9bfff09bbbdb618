#pragma once
// Path queries of the windows: the breadcrumb of a device location
// (TASK_GET_PATH_INFO) and the paste check, every label above a paste's
// destination (TASK_PASTE_CHECK). The label path readers they use are
// members of ProcessHelper (backup asks them too).

#include "helper/ProcessHelper/FileServiceRecords.h"

class ProcessHelper;

class DevicePaths {
public:
    explicit DevicePaths(ProcessHelper& ph) : ph_(ph) {}
    void getPathInfoMain(NavigateRequest& request);
    void pasteCheckMain(PasteCheckJob& job);

private:
    ProcessHelper& ph_;
};
