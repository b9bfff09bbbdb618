#pragma once
// Job and result records of the device file services: listing, trees,
// device details, breadcrumbs, create / delete / move / copy / rename,
// transfers between devices, thumbnails and the file cache, toasts and
// media preparation. Each travels as a TaskPayload and owns its members.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "store/DBRecords.h"

// Sort orders of the listings.
constexpr int SORT_TYPE_NAME = 0;
constexpr int SORT_TYPE_TIME = 2;

// Browse mode of a hardware device (the user's label-mode setting).
constexpr int BROWSE_MODE_LABEL = 0;
constexpr int BROWSE_MODE_FOLDER = 1;

// Direction of a transfer between devices.
constexpr int TRANSFER_MODE_TO_LABEL = 1;
constexpr int TRANSFER_MODE_TO_PATH = 2;

// Media types of the player.
constexpr int MEDIA_TYPE_MUSIC = 2;
constexpr int MEDIA_TYPE_MOVIE = 3;

// True for the system label types (no rename, copy or move): 2..19 and
// 31..39; with `narrow` only 2..8 and 31..34.
bool isSystemLabelType(int type, bool narrow);

// The display path of a label or file that could not be determined.
inline const wchar_t* const LABEL_PATH_UNKNOWN = L"[查询异常]";

// ---------------------------------------------------------------------------
// Listing.

// TASK_LIST_LABELS, TASK_LIST_LABEL_FILES (hardware devices).
struct LabelListRequest {
    std::string faccId;
    std::string labelId = "0";
    std::int64_t offset = 0;
    std::int64_t limit = 100;
    int sortType = SORT_TYPE_NAME;
    bool asc = false;
    std::wstring keyword;
};

// TASK_LIST_FOLDERS, TASK_LIST_FOLDER_FILES (PC-hosted devices).
struct PathListRequest {
    std::string faccId;
    std::wstring path;
    std::int64_t offset = 0;
    std::int64_t limit = 100;
    int sortType = SORT_TYPE_NAME;
    bool asc = false;
    std::wstring keyword;
};

struct LabelListResult {
    LabelListRequest request;
    Json::Value answer;
};

struct PathListResult {
    PathListRequest request;
    Json::Value answer;
};

// TASK_LIST_FAILED.
struct ListFailure {
    bool filePane = false;  // false: label / folder pane; true: file pane
    std::wstring text;
    // The place whose listing failed: a view shows the failure only where
    // it would have shown the page.
    std::string faccId;
    std::string labelId;  // hardware
    std::wstring path;    // PC-hosted
};

// ---------------------------------------------------------------------------
// Trees.

// TASK_LIST_TREE_CHILDREN (first in, first out).
struct TreeChildrenRequest {
    std::string faccId;
    std::string labelId;  // hardware
    std::wstring path;    // PC-hosted
    std::int64_t offset = 0;
    int requester = 0;    // 0 navigation pane, 1 save window
};

struct TreeChildrenResult {
    std::string faccId;
    std::string labelId;
    std::wstring path;
    std::int64_t offset = 0;
    int requester = 0;
    std::vector<std::wstring> parents;
    bool appended = false;  // a later page of the same node
    Json::Value answer;
    int requesterCopy = 0;  // the copy the receiving windows read
};

// TASK_TREE_NODE_FAILED.
struct TreeNodeNotice {
    std::string faccId;
    std::string labelId;  // hardware
    std::wstring path;    // PC-hosted
};

// TASK_LIST_PICKER_CHILDREN (payload is DeviceText {device id, node id}).
struct PickerChildrenResult {
    std::string deviceId;
    std::wstring nodeId;
    Json::Value children;  // null when the listing failed
    int failed = 0;
};

// ---------------------------------------------------------------------------
// Device details, remote desktop, device picture.

struct DeviceInfoResult {
    std::string deviceId;
    Json::Value cloudData;
    Json::Value deviceAnswer;
    // The cloud's part (manufacturer and model) or the device's part (MAC)
    // could not be had: the window says so instead of waiting for good.
    bool cloudFailed = false;
    bool deviceFailed = false;
};

struct RemoteAddressResult {
    std::string deviceId;
    std::string address;  // "127.0.0.1:<port>" or "" on failure
};

// TASK_DEVICE_THUMBNAIL: payload and result.
struct DeviceThumbnailJob {
    int queueId = 0;
    std::string deviceId;
    std::string url;
};

// ---------------------------------------------------------------------------
// Navigation.

// TASK_NAVIGATE, TASK_GET_PATH_INFO.
struct NavigateRequest {
    std::string facc_id;
    std::wstring parent_label_id;
    std::wstring label_id;
    std::wstring parent_path;
    std::wstring path;
    std::wstring top_path;
};

// One place on a device (browse views, navigator history, breadcrumb nodes).
struct BrowseLocation {
    std::string facc_id;
    std::wstring name;
    std::string parent_label_id;
    std::string label_id;
    std::wstring parent_path;
    std::wstring path;
    std::wstring top_path;
    Json::Value node;  // null for the root node
    std::int64_t label_page_offset = 0;
    std::int64_t file_page_offset = 0;
};

// TASK_PATH_INFO_RESULT: the root first, the current location last.
struct PathNodeList {
    std::vector<BrowseLocation> nodes;
};

// ---------------------------------------------------------------------------
// Creating folders and labels.

struct NasFolderRequest {
    std::string facc_id;
    std::wstring parent_label_id;  // hardware
    std::wstring name;
    std::wstring parent_path;      // PC-hosted
    int task_id = 0;
};

// TASK_NEW_FOLDER (named queue "<device>_new_folder").
struct NewFolderJob {
    int queue_id = 0;
    std::string facc_id;
    std::wstring parent;
    std::wstring name;
};

// ---------------------------------------------------------------------------
// Delete, move, copy, rename.

// TASK_REMOVE_FILE: payload and result.
struct RemoveFileJob {
    int queue_id = 7024;
    std::string facc_id;
    std::wstring parent;
    bool permanent = false;
    std::vector<std::wstring> label_ids;  // hardware labels / PC-hosted folders
    std::vector<std::wstring> file_ids;   // hardware files / PC-hosted files
};

// TASK_NAS_FILE_OR_LABEL_OPERATION: payload and result.
struct NasOperationJob {
    int queue_id = 7024;
    std::string facc_id;
    std::wstring source_parent;
    std::wstring destination;
    std::map<std::wstring, bool> items;  // id or path -> true for a file
    bool is_copy = true;
    int suppress_result = 0;
    // Shown on the main window once the device carried the operation out
    // (empty: nothing); a refusal shows the device's error instead.
    std::wstring done_toast;
};

// TASK_PASTE_CHECK (first in, first out): payload and result. Before labels
// of a hardware device are pasted into one of its labels, the labels that one
// lies in through any of its parents.
struct PasteCheckJob {
    std::uint64_t ticket = 0;  // the paste that waits for the answer
    std::string facc_id;
    std::string label_id;
    std::vector<std::string> ancestors;  // decimal ids, each once
    bool known = false;                  // false: the device did not say
};

// TASK_RENAME_NAS_FILE_OR_LABEL: payload and result.
struct RenameJob {
    int queue_id = 0;
    std::string facc_id;
    std::wstring parent;
    std::wstring target;
    bool is_file = false;
    std::wstring new_name;
    // A sub-folder of a backup task renamed in its local folder (backup id
    // -1 otherwise): the task folder as the watcher saw it and the folder's
    // old and new paths below it. Its device folder is looked up when the
    // rename is sent (after the renames before it), and the task's rows and
    // records follow it only once the device confirmed the rename.
    int backup_id = -1;
    std::wstring backup_root;
    std::wstring backup_old;
    std::wstring backup_new;
};

// ---------------------------------------------------------------------------
// Transfer between devices.

// TASK_TRANSFER_TO_DEVICE: payload and result.
struct DeviceTransferJob {
    std::string source_facc_id;
    std::string destination_facc_id;
    std::int64_t to_id = 0;
    std::wstring to_path;
    Json::Value items;  // array of transfer items
    int transfer_mode = TRANSFER_MODE_TO_LABEL;
    // Shown on the main window once the device took the transfer (empty:
    // nothing); a refusal shows the device's error instead.
    std::wstring done_toast;
};

// ---------------------------------------------------------------------------
// Thumbnails, cache, details.

// TASK_DOWNLOAD_NAS_FILE_THUMBNAIL.
struct ThumbnailRequest {
    std::string facc_id;
    std::vector<std::wstring> file_ids;  // ids (hardware) or paths (PC-hosted)
};

struct ThumbnailResult {
    std::string facc_id;
    std::wstring file_id;
    std::wstring local_path;
};

// TASK_BROWSE_NORMAL_NAS_FILE: payload and result.
struct OpenFileJob {
    std::string facc_id;
    std::wstring file_id;
    std::wstring file_name;
    bool use_cloud_drive_link = false;
    DownloadFileInfo file;
};

// TASK_GET_DETAILS. `window` is the details window that asked; it travels
// unchanged and is never dereferenced here.
struct DetailsRequest {
    std::string facc_id;
    std::wstring id;
    bool is_file = false;
    void* window = nullptr;
};

struct DetailsResult {
    Json::Value reply;
    void* window = nullptr;
    bool is_file = false;
};

// ---------------------------------------------------------------------------
// Media.

// TASK_PREPARE_MEDIA.
struct MediaJob {
    int media_type = MEDIA_TYPE_MUSIC;
    std::string url;
    bool use_cloud_drive_link = false;
    std::string facc_id;
    DownloadFileInfo file;
};

// TASK_PREPARE_MEDIA's result: the player's item is set (PlayerItem) and
// ready to load.
struct PreparedMedia {
    int mediaType = MEDIA_TYPE_MUSIC;
};

// The media player's current item (key: hardware file id or PC-hosted path;
// empty after a step from an item the page listed last does not hold, so
// that previous and next start again from the page's end).
struct PlayerItem {
    std::wstring key;
    std::string url;
    int mediaType = 0;
    // The device the url reads from ("" when it is no device's link, e.g. a
    // cloud drive's): its link can be made again with the token of the day.
    std::string deviceId;
    // The item's own id on that device, with which its link is made anew
    // ("": the link it came with is used).
    std::wstring linkKey;
};
