#pragma once
// Operations on one device's files and labels: delete (TASK_REMOVE_FILE),
// move, copy or mount (TASK_NAS_FILE_OR_LABEL_OPERATION) and rename
// (TASK_RENAME_NAS_FILE_OR_LABEL). Posting a rename stays a member of
// ProcessHelper (ProcessHelper::renameNasLabelOrFile).

#include "helper/ProcessHelper/FileServiceRecords.h"

class ProcessHelper;
namespace fileservice {
struct DeviceAccess;
}

class FileOperations {
public:
    explicit FileOperations(ProcessHelper& ph) : ph_(ph) {}
    void removeFileMain(RemoveFileJob& job);
    void nasFileOrLabelOperationMain(NasOperationJob& job);
    void renameNasLabelOrFileMain(RenameJob& job);

private:
    // The device's rename request of `job` (token renewed once if refused).
    int sendRename(const RenameJob& job, fileservice::DeviceAccess& access, Json::Value& answer);
    // A backup task's renamed sub-folder: the device rename, asked a few
    // times when it fails; the rows and records follow once it holds, the
    // folder's files go up under the new name when it never does.
    void renameBackedUpFolder(RenameJob& job);
    ProcessHelper& ph_;
};
