// Plain records of the local store: rows of the transfer tables, backup
// tasks, login records, and the requests that add transfers. Value types,
// copied member by member.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Status of a transfer row. 4 is shown for a device that is not connected
// and is never stored.
constexpr int TRANSFER_STATUS_WAITING = 0;
constexpr int TRANSFER_STATUS_HASHED = 1;
constexpr int TRANSFER_STATUS_PAUSED = 2;
constexpr int TRANSFER_STATUS_FAILED = 3;
constexpr int TRANSFER_STATUS_NOT_CONNECTED = 4;
constexpr int TRANSFER_STATUS_HASHING = 5;
constexpr int TRANSFER_STATUS_TRANSFERRING = 6;
constexpr int TRANSFER_STATUS_FINISHED = 7;
constexpr int TRANSFER_STATUS_WAITING_DOWNLOAD = 8;
constexpr int TRANSFER_STATUS_CHECKING = 9;

// The same statuses as SQL text, for statements written as one literal:
// "... WHERE transfer_status != " SQL_STATUS_FINISHED.
#define SQL_STATUS_WAITING "0"
#define SQL_STATUS_HASHED "1"
#define SQL_STATUS_PAUSED "2"
#define SQL_STATUS_FAILED "3"
#define SQL_STATUS_NOT_CONNECTED "4"
#define SQL_STATUS_HASHING "5"
#define SQL_STATUS_TRANSFERRING "6"
#define SQL_STATUS_FINISHED "7"
#define SQL_STATUS_WAITING_DOWNLOAD "8"
#define SQL_STATUS_CHECKING "9"
namespace sql_status_detail {
constexpr bool is(const char* text, int status) { return text[0] - '0' == status && text[1] == 0; }
static_assert(is(SQL_STATUS_WAITING, TRANSFER_STATUS_WAITING) && is(SQL_STATUS_HASHED, TRANSFER_STATUS_HASHED) &&
              is(SQL_STATUS_PAUSED, TRANSFER_STATUS_PAUSED) && is(SQL_STATUS_FAILED, TRANSFER_STATUS_FAILED) &&
              is(SQL_STATUS_NOT_CONNECTED, TRANSFER_STATUS_NOT_CONNECTED) &&
              is(SQL_STATUS_HASHING, TRANSFER_STATUS_HASHING) &&
              is(SQL_STATUS_TRANSFERRING, TRANSFER_STATUS_TRANSFERRING) &&
              is(SQL_STATUS_FINISHED, TRANSFER_STATUS_FINISHED) &&
              is(SQL_STATUS_WAITING_DOWNLOAD, TRANSFER_STATUS_WAITING_DOWNLOAD) &&
              is(SQL_STATUS_CHECKING, TRANSFER_STATUS_CHECKING));
}  // namespace sql_status_detail

constexpr int BACKUP_STATUS_IDLE = 1;
constexpr int BACKUP_STATUS_SCANNING = 5;

constexpr int TASK_LIST_KIND_UPLOAD = 1;
constexpr int TASK_LIST_KIND_DOWNLOAD = 2;
constexpr int TASK_LIST_KIND_FINISHED = 3;
constexpr int TASK_LIST_KIND_BACKUP_TASKS = 4;
constexpr int TASK_LIST_KIND_BACKUP_FILES = 5;

// Rows per page of the transfer list.
constexpr int TRANSFER_LIST_PAGE_SIZE = 500;

// The login record shown by the login window.
struct UserInfo {
    std::string loginMobile;
    std::string loginPassword; // Base64 of the DES cipher text, or empty
    bool isAutoLogin = false;
    bool isRememberPassword = false;
    int64_t lastTryLoginTimestamp = 0;
    int64_t lastSuccessLoginTimestamp = 0;
};

// One upload request of the user: folders or files picked in one place.
struct UploadRequest {
    std::string faccId;
    std::wstring rootParentLabelId;   // destination on the device
    std::wstring rootParentLocalPath; // the local folder the items came from
    std::vector<std::wstring> paths;  // full local paths
    bool skipHidden = false;          // folders are walked without dot-entries
};

// One download request: device items of one device folder.
struct DownloadRequest {
    std::string faccId;
    std::wstring source;      // label id or folder path of the items' parent
    std::wstring localFolder; // local folder that receives the items
    std::vector<Json::Value> items;
    // When set, receives each item's name (as the device sent it) that was
    // refused as a local name (it would leave the folder, or is no name).
    std::vector<std::string>* refusedNames = nullptr;
};

// Where upload rows being queued belong: the device, the upload task (-1
// for a backup's rows) or the backup task (-1 for a plain upload), the
// user, the label of the device folder they go to and, for a backup, the
// task's local folder (a plain upload's rows take their task's root folder).
struct UploadRowsTarget {
    std::string faccId;
    int64_t taskId = -1;
    int64_t userId = 0;
    int32_t backupId = -1;
    std::wstring parentLabelId;
    std::wstring backupFolder;
};

struct LocalFileFacts;

// How a list of files goes in as upload rows. `wholeTransactions`: each
// transaction takes as many rows as the store allows (for a caller whose
// earlier rows already show; else a long list's first rows go in a short
// transaction of their own, so that they show soon). `facts`: the size and
// last-change time of each file of the list, in its order, as the caller
// read them a moment before (else the store reads them). `commitsWait`:
// false for a caller that holds the device's QueueingHold, whose end puts
// the rows on the disk (the commits then do not wait for it).
struct UploadRowsOptions {
    bool wholeTransactions = false;
    const LocalFileFacts* facts = nullptr;
    bool commitsWait = true;
};

// A folder row waiting to be expanded.
struct TransferFolderInfo {
    int64_t taskId = -1;
    int64_t folderId = -1;
    std::wstring parentLabelId;
    std::wstring localPath;
    bool skipHidden = false;  // the task's folders are walked without dot-entries
};

// Rows per status of one device's transfer tables.
struct TransferStatusCounts {
    std::map<int32_t, int64_t> uploadCounts;
    std::map<int32_t, int64_t> downloadCounts;
    std::map<int32_t, std::map<int32_t, int64_t>> backupFileCounts;
};

int64_t sumUnfinishedCounts(const std::map<int32_t, int64_t>& counts);
int64_t sumFinishedCounts(const std::map<int32_t, int64_t>& counts);
int64_t sumPausedOrFailedCounts(const std::map<int32_t, int64_t>& counts);
int64_t sumActiveCounts(const std::map<int32_t, int64_t>& counts);

// What an upload row and a backup-file row keep alike: the local file as
// it was read and how far its transfer went.
struct LocalFileTransfer {
    int64_t fileLastModifyTimestamp = 0;
    std::string fileHash;
    int64_t fileBytes = 0;
    int64_t transferOffset = 0;
    int32_t transferStatus = 0;
    std::string transferErrorMessage;
    int64_t finishTimestamp = 0;
};

// One row of quillmere_transfer_upload_file_infos.
struct UploadFileInfo : LocalFileTransfer {
    int64_t fileId = -1;
    int64_t taskId = -1;
    int64_t userId = 0;
    int32_t backupId = -1;
    std::wstring parentPath;
    std::wstring parentLabelId;
    std::wstring localPath;
    std::wstring nasPath;
    // Which version of the local file the hash, size and time describe (the
    // engine's key of its times and identity); empty when none is recorded.
    std::string fileVersion;
    // The bytes the device keeps under the row's path are not the row's own
    // (another version's): the row is sent from its first byte, and the
    // device must start anew before it is resumed from an offset.
    bool resendWhole = false;
};

// Payload of TASK_FILE_TASK_DEFERRED: a failed upload row moved to the end
// of its queue.
struct FileTaskDeferred {
    std::string facc_id;
    int32_t kind = 1;
    int64_t file_id = -1;
};

// One row of quillmere_transfer_download_file_infos.
struct DownloadFileInfo {
    int64_t fileId = -1;
    int64_t taskId = -1;
    std::string nasFileId;
    std::wstring nasFilePath;
    std::wstring localPath;
    bool isExistsInThirty = false;
    std::string fileHash;
    int64_t fileBytes = 0;
    int64_t transferOffset = 0;
    int32_t transferStatus = TRANSFER_STATUS_NOT_CONNECTED;
    std::string transferErrorMessage;
    int64_t finishTimestamp = 0;
    int32_t type = 0; // 0 addressed by id (hardware), 1 by path (PC-hosted)
    // The device's modification time of the file (seconds) in the version
    // the row names: as listed when it was queued, or as the device
    // confirmed it since; -1 when none was recorded.
    int64_t nasModifyTimestamp = -1;
};

// One row of the older quillmere_transfer_backup_file_infos queue.
struct BackupFileInfo : LocalFileTransfer {
    int64_t fileId = -1;
    int32_t backupId = -1;
    std::wstring parentLabelId;
    std::wstring localPath;
};

// One finished transfer: exactly one of the three records is filled.
struct TransferHistoryItem {
    int32_t kind = 0; // TASK_LIST_KIND_UPLOAD, _DOWNLOAD or _BACKUP_FILES
    UploadFileInfo uploadFile;
    DownloadFileInfo downloadFile;
    BackupFileInfo backupFile;
};

// One automatic backup task as the lists show it.
struct BackupTaskInfo {
    int32_t backupId = -1;
    std::string localPath; // UTF-8 as stored
    std::string labelId;   // UTF-8 as stored
    std::map<int32_t, int64_t> statusCounts;
    int64_t totalBytes = 0;
    int32_t backupStatus = 0;
    int64_t createTimestamp = 0;
};

// Payload of TASK_FILE_TASKS_ADDED (and of the page rows of the transfer
// list): rows new to the transfer list. Owned by the UI handler after
// delivery.
struct TaskRowsResult {
    std::string deviceId;
    int32_t backupId = -1;
    int32_t kind = 0; // TASK_LIST_KIND_*
    std::vector<UploadFileInfo> uploadFiles;
    std::vector<DownloadFileInfo> downloadFiles;
    std::vector<BackupFileInfo> backupFiles;
    std::vector<TransferHistoryItem> historyItems;
    bool flag = true;
};
