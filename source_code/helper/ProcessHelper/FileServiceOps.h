#pragma once
// Operations on one device's files and labels: delete (TASK_REMOVE_FILE),
// move, copy or mount (TASK_NAS_FILE_OR_LABEL_OPERATION) and rename
// (TASK_RENAME_NAS_FILE_OR_LABEL). Posting a rename stays a member of
// ProcessHelper (ProcessHelper::renameNasLabelOrFile).

#include "helper/ProcessHelper/FileServiceRecords.h"

class ProcessHelper;

class FileOperations {
public:
    explicit FileOperations(ProcessHelper& ph) : ph_(ph) {}
    void removeFileMain(RemoveFileJob& job);
    void nasFileOrLabelOperationMain(NasOperationJob& job);
    void renameNasLabelOrFileMain(RenameJob& job);

private:
    ProcessHelper& ph_;
};
