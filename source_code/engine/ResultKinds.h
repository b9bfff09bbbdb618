#pragma once
// Every result kind the engine delivers (ResultKind.h): the id it travels
// under and the record it carries. The store's own are in StoreResults.h,
// the engine's two without a record (kTrayMenuAsked, kAllStopped) in
// TaskEngine.h. A window family registers its handlers by these constants
// (ResultRoutes::route); "find references" on one lands on its senders and
// every handler.

#include <cstdint>
#include <string>

#include "engine/BackupRecords.h"
#include "engine/FileServiceRecords.h"
#include "engine/TaskEngine.h"
#include "engine/TransferRecords.h"
#include "engine/Upgrade.h"
#include "store/StoreResults.h"
#include "results/ResultKind.h"

// ----- the engine's toasts -----
// A toast's show or hide, from its bar's queue (ProcessHelper::postToast).
inline constexpr ResultKind<TASK_WEAKHINT, ToastJob> kToast{};
// A toast the engine's work raises (ProcessHelper::raiseToast): every one
// reaches the UI, which shows it on the main window's bar.
inline constexpr ResultKind<TASK_ENGINE_TOAST, EngineToast> kEngineToast{};

// ----- the account -----
inline constexpr ResultKind<TASK_LOGIN_FAILED, LoginFailure> kLoginFailed{};
inline constexpr ResultKind<TASK_LOGIN_SUCCEEDED, NoRecord> kLoggedIn{};
// The cloud ended the session (its answer 1019).
inline constexpr ResultKind<TASK_LOGOUT, NoRecord> kLoggedOut{};
inline constexpr ResultKind<TASK_USER_INFO, NoRecord> kUserInfoRead{};
// The device list was read again (DeviceRecords hold it).
inline constexpr ResultKind<TASK_REFRESH_DEVICE_LIST, NoRecord> kDeviceListRead{};
// The periodic poll of the device list answered (no window follows it).
inline constexpr ResultKind<TASK_POLL_DEVICE_LIST, NoRecord> kDeviceListPolled{};
// Uploads and downloads running, of every device.
inline constexpr ResultKind<TASK_RUNNING_TASK_COUNT, std::int64_t> kRunningTaskCount{};

// ----- device connections -----
// A connection is being made (shown where it is made: no window follows it).
inline constexpr ResultKind<TASK_DEVICE_CONNECTING, DeviceText> kDeviceConnecting{};
inline constexpr ResultKind<TASK_DEVICE_OFFLINE, DeviceText> kDeviceOffline{};
inline constexpr ResultKind<TASK_DEVICE_CONNECT_TIMEOUT, DeviceText> kDeviceConnectTimeout{};
inline constexpr ResultKind<TASK_DEVICE_CONNECTED, DeviceText> kDeviceConnected{};
inline constexpr ResultKind<TASK_DEVICE_CONNECT_ERROR, DeviceText> kDeviceConnectError{};
inline constexpr ResultKind<TASK_DEVICE_STORAGE_INFO, DeviceJsonNotice> kDeviceStorage{};
inline constexpr ResultKind<TASK_DEVICE_THUMBNAIL, DeviceThumbnailJob> kDeviceThumbnailRead{};

// ----- navigation -----
inline constexpr ResultKind<TASK_NAVIGATE, NavigateRequest> kNavigated{};
inline constexpr ResultKind<TASK_PATH_INFO_RESULT, PathNodeList> kPathNodes{};

// ----- listings and what changes them -----
inline constexpr ResultKind<TASK_LIST_LABELS, LabelListResult> kLabelPage{};
inline constexpr ResultKind<TASK_LIST_LABEL_FILES, LabelListResult> kLabelFilePage{};
inline constexpr ResultKind<TASK_LIST_FOLDERS, PathListResult> kFolderPage{};
inline constexpr ResultKind<TASK_LIST_FOLDER_FILES, PathListResult> kFolderFilePage{};
inline constexpr ResultKind<TASK_LIST_FAILED, ListFailure> kListFailed{};
inline constexpr ResultKind<TASK_REMOVE_FILE, RemoveFileJob> kFilesRemoved{};
inline constexpr ResultKind<TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, ThumbnailResult> kFileThumbnail{};
inline constexpr ResultKind<TASK_NAS_FILE_OR_LABEL_OPERATION, NasOperationJob> kCopiedOrMoved{};
inline constexpr ResultKind<TASK_TRANSFER_TO_DEVICE, DeviceTransferJob> kSavedToDevice{};
inline constexpr ResultKind<TASK_NEW_FOLDER, NewFolderJob> kFolderCreated{};
inline constexpr ResultKind<TASK_RENAME_NAS_FILE_OR_LABEL, RenameJob> kRenamed{};

// ----- transfer lists -----
inline constexpr ResultKind<TASK_REFRESH_ENTRY, TaskCountsResult> kTransferCounts{};
inline constexpr ResultKind<TASK_LOAD_TASK_PAGE, TaskPageResult> kTaskPageLoaded{};
inline constexpr ResultKind<TASK_RELOAD_TASK_PAGE, TaskPageResult> kTaskPageReloaded{};
inline constexpr ResultKind<TASK_FETCH_TASK_ROWS, TaskRowsResult> kTaskRowsFetched{};
inline constexpr ResultKind<TASK_PAUSE_FILE_TASKS, FileTaskPauseJob> kFileTasksPaused{};
inline constexpr ResultKind<TASK_PAUSE_ALL, PauseAllJob> kAllPaused{};
inline constexpr ResultKind<TASK_REMOVE_ALL, RemoveAllJob> kAllRemoved{};
// An upload queue was reset for another try (the device's id).
inline constexpr ResultKind<TASK_AUTO_REUPLOAD, std::string> kReuploadReset{};

// ----- backup -----
inline constexpr ResultKind<TASK_BACKUP_SCAN, BackupTaskRef> kBackupScanStarted{};
inline constexpr ResultKind<TASK_BACKUP_SCAN_DONE, BackupTaskRef> kBackupScanDone{};
inline constexpr ResultKind<TASK_UPDATE_BACKUP_TOTAL_INFO, BackupTotalsNotice> kBackupTotals{};
inline constexpr ResultKind<TASK_LOCATE_TASK, LocateTaskJob> kTaskLocated{};
inline constexpr ResultKind<TASK_DELETE_BACKUP_TASKS, BackupTaskIdsJob> kBackupTasksDeleted{};
inline constexpr ResultKind<TASK_GET_BACKUP_TASK, BackupTaskListResult> kBackupTaskList{};
inline constexpr ResultKind<TASK_BACKUP_DESTINATION, BackupDestinationResult> kBackupDestinationRead{};
inline constexpr ResultKind<TASK_BACKUP_TASK_CREATED, BackupTaskInfo> kBackupTaskAdded{};

// ----- trees and pickers -----
inline constexpr ResultKind<TASK_LIST_TREE_CHILDREN, TreeChildrenResult> kTreeChildren{};
inline constexpr ResultKind<TASK_TREE_NODE_FAILED, TreeNodeNotice> kTreeNodeFailed{};
inline constexpr ResultKind<TASK_LIST_PICKER_CHILDREN, PickerChildrenResult> kPickerChildren{};

// ----- details, device windows, player, upgrade, shared routines -----
inline constexpr ResultKind<TASK_GET_DETAILS, DetailsResult> kDetailsRead{};
inline constexpr ResultKind<TASK_GET_DEVICE_INFO, DeviceInfoResult> kDeviceInfoRead{};
inline constexpr ResultKind<TASK_GET_REMOTE_DESKTOP_ADDRESS, RemoteAddressResult> kRemoteAddressRead{};
inline constexpr ResultKind<TASK_PREPARE_MEDIA, PreparedMedia> kMediaPrepared{};
inline constexpr ResultKind<TASK_PLAYER_IDLE_TIMER, NoRecord> kPlayerIdle{};
inline constexpr ResultKind<TASK_NEW_VERSION_RESULT, UpgradeCheckResult> kUpgradeChecked{};
inline constexpr ResultKind<TASK_INSTALLER_DOWNLOADED, InstallerDownloadResult> kInstallerDownloaded{};
inline constexpr ResultKind<TASK_INSTALLER_DOWNLOAD_FAILED, InstallerDownloadFailure> kInstallerDownloadFailed{};
inline constexpr ResultKind<TASK_BROWSE_NORMAL_NAS_FILE, OpenFileJob> kCachedFileReady{};
inline constexpr ResultKind<TASK_PASTE_CHECK, PasteCheckJob> kPasteChecked{};
