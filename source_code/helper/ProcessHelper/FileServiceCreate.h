#pragma once
// The "new folder" command (TASK_NEW_FOLDER): a folder or label with a free
// numbered name. Creating one folder or a whole label path are members of
// ProcessHelper (backup creates its destinations with them).

#include "helper/ProcessHelper/FileServiceRecords.h"

class ProcessHelper;

class NewFolder {
public:
    explicit NewFolder(ProcessHelper& ph) : ph_(ph) {}
    void newFolderMain(NewFolderJob& job);

private:
    ProcessHelper& ph_;
};
