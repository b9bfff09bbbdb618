#pragma once
// Job and result records of the transfer engine (upload and download intake,
// transfer-list pages and counts, transfer control). Rows themselves are the
// store's records (DBRecords.h).

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "results/TaskIds.h"
#include "store/DBRecords.h"

// TASK_ADD_UPLOAD: local files and folders to one place on one device.
struct AddUploadJob {
    std::string facc_id;
    std::wstring destination;         // label id (hardware) or folder path (PC-hosted)
    std::vector<std::wstring> paths;  // absolute local paths, in the order chosen
    // The folders among paths are sent without their dot-entries (the pick
    // dialog hid them); a path given itself is always sent.
    bool skipHidden = false;
};

// TASK_ADD_DOWNLOAD: device items into one local folder.
struct AddDownloadJob {
    int queue_id = FIRST_NAMED_TASK_ID;  // not read by the worker
    std::string facc_id;
    std::wstring local_folder;
    std::wstring source;  // parent label id or folder path on the device
    std::vector<Json::Value> folders;
    std::vector<Json::Value> files;
};

// TASK_LOAD_TASK_PAGE and TASK_RELOAD_TASK_PAGE.
struct TaskPageRequest {
    std::string facc_id;
    int backup_id = -1;
    int kind = 0;  // TaskListKind
    std::int64_t offset = 0;
    std::int64_t limit = TRANSFER_LIST_PAGE_SIZE;
};

struct TaskPageResult {
    std::string facc_id;
    int backup_id = -1;
    int kind = 0;
    std::int64_t offset = 0;
    std::int64_t limit = TRANSFER_LIST_PAGE_SIZE;
    std::int64_t total = 0;
    std::vector<UploadFileInfo> uploads;
    std::vector<DownloadFileInfo> downloads;
    std::vector<BackupTaskInfo> backupTasks;
    std::vector<BackupFileInfo> backupFiles;
    std::vector<TransferHistoryItem> history;
};

// TASK_FETCH_TASK_ROWS: rows at the end of a shown page.
struct TaskRowsRequest {
    std::string facc_id;
    int backup_id = -1;
    int kind = 0;
    std::int64_t offset = 0;
    std::int64_t window = 100;
    int count = 0;
    bool from_end = true;
};

// TASK_REFRESH_ENTRY result: the device's rows counted by status.
struct TaskCountsResult {
    std::string facc_id;
    TransferStatusCounts counts;
};

// TASK_PAUSE_FILE_TASKS (payload and result).
struct FileTaskPauseJob {
    std::string facc_id;
    int kind = 0;
    bool pause = true;
    int backup_id = -1;
    std::vector<std::int64_t> ids;
};

// TASK_PAUSE_ALL (payload and result).
struct PauseAllJob {
    int queue_id = FIRST_NAMED_TASK_ID;
    std::string facc_id;
    int backup_id = -1;
    int kind = 0;
    bool pause = true;
};

// TASK_REMOVE_ALL (payload and result).
struct RemoveAllJob {
    int queue_id = FIRST_NAMED_TASK_ID;
    std::string facc_id;
    int backup_id = -1;
    int kind = 0;
};

// One upload request of a row's file (ProcessHelper::nasUploadFile): a
// hardware device gets the bytes from `offset` to `span` as one multipart
// body, a PC-hosted device `span` bytes from `offset`.
struct UploadSend {
    int taskId = 0;  // the queue whose client sends it: the queue's stop cuts it
    std::string deviceId;
    std::string host;
    int port = 0;
    std::wstring endpoint;    // path and query
    std::int64_t fileId = 0;  // the row: its progress, and whether it is still wanted
    std::FILE* file = nullptr;
    std::int64_t fileSize = 0;
    std::int64_t offset = 0;
    std::int64_t span = 0;  // hardware device: the end of the bytes; PC-hosted: their count
};

// Piece size of an upload to a PC-hosted device.
constexpr std::int64_t PC_UPLOAD_PIECE_SIZE = 20971520;
// Longest file name (in UTF-16 units) that an upload sends.
constexpr std::size_t UPLOAD_NAME_MAX = 200;
