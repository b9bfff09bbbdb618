/*
 * Binds each task id to the record type its posted payload carries and to the function that
 * handles that record, as JobRoute constants that callers hand to the engine's post calls;
 * FileServiceUi.cpp, for one, posts kListTreeChildren with postFifo. Most handlers are members of
 * the service classes (FolderListing, FolderTrees, DeviceDetails and others), and kNavigate's is
 * the free navigateStep. The two JobQueueFill specializations write the id they are given into the
 * record's queueId.
 */
#pragma once
// Job routes of the device file services (JobRoute.h).

#include "engine/FileServiceJobs.h"
#include "engine/FileServiceRecords.h"
#include "engine/JobRoute.h"

// Toasts and device pictures run on the queue they were posted to, whatever
// id their poster wrote.
template <>
struct JobQueueFill<ToastJob> {
    static void fill(ToastJob& j, int taskId) { j.queueId = taskId; }
};
template <>
struct JobQueueFill<DeviceThumbnailJob> {
    static void fill(DeviceThumbnailJob& j, int taskId) { j.queueId = taskId; }
};

// TASK_NAVIGATE has no worker of its own: a copy of the request goes to the
// navigator, and the posted record is freed (FileServiceInstall.cpp).
void navigateStep(TaskEngine& engine, int taskId, TaskPayload& payload);

// kListLabels and kListLabelFiles share LabelListRequest, and the two path listings below share
// PathListRequest; only the handler differs within each pair.
inline constexpr JobRoute<TASK_LIST_LABELS, LabelListRequest, &FolderListing::listLabelsMain> kListLabels{};
inline constexpr JobRoute<TASK_LIST_LABEL_FILES, LabelListRequest, &FolderListing::listLabelFilesMain>
    kListLabelFiles{};
inline constexpr JobRoute<TASK_LIST_FOLDERS, PathListRequest, &FolderListing::listFoldersMain> kListFolders{};
inline constexpr JobRoute<TASK_LIST_FOLDER_FILES, PathListRequest, &FolderListing::listFolderFilesMain>
    kListFolderFiles{};
inline constexpr JobRoute<TASK_LIST_TREE_CHILDREN, TreeChildrenRequest, &FolderTrees::listTreeChildrenMain>
    kListTreeChildren{};
// The picker takes a plain DeviceText; listPickerChildrenMain reads its text as a folder path on a
// PC-hosted device and as a label id otherwise.
inline constexpr JobRoute<TASK_LIST_PICKER_CHILDREN, DeviceText, &FolderTrees::listPickerChildrenMain>
    kListPickerChildren{};
inline constexpr JobRoute<TASK_GET_DEVICE_INFO, DeviceJob, &DeviceDetails::getDeviceInfoMain> kGetDeviceInfo{};
inline constexpr JobRoute<TASK_GET_REMOTE_DESKTOP_ADDRESS, DeviceJob, &DeviceDetails::getRemoteDesktopAddressMain>
    kGetRemoteDesktopAddress{};
// Its DeviceThumbnailJob gets its queueId through the JobQueueFill specialization above.
inline constexpr JobRoute<TASK_DEVICE_THUMBNAIL, DeviceThumbnailJob, &DeviceDetails::downloadDeviceThumbnailMain>
    kDeviceThumbnail{};
// Same record type as kGetPathInfo, but routed to the free navigateStep instead of a member
// handler.
inline constexpr JobRoute<TASK_NAVIGATE, NavigateRequest, &navigateStep> kNavigate{};
inline constexpr JobRoute<TASK_GET_PATH_INFO, NavigateRequest, &DevicePaths::getPathInfoMain> kGetPathInfo{};
inline constexpr JobRoute<TASK_NEW_FOLDER, NewFolderJob, &NewFolder::newFolderMain> kNewFolder{};
inline constexpr JobRoute<TASK_REMOVE_FILE, RemoveFileJob, &FileOperations::removeFileMain> kRemoveFile{};
inline constexpr JobRoute<TASK_NAS_FILE_OR_LABEL_OPERATION, NasOperationJob,
                          &FileOperations::nasFileOrLabelOperationMain>
    kNasFileOrLabelOperation{};
inline constexpr JobRoute<TASK_PASTE_CHECK, PasteCheckJob, &DevicePaths::pasteCheckMain> kPasteCheck{};
inline constexpr JobRoute<TASK_RENAME_NAS_FILE_OR_LABEL, RenameJob, &FileOperations::renameNasLabelOrFileMain>
    kRenameNasFileOrLabel{};
inline constexpr JobRoute<TASK_TRANSFER_TO_DEVICE, DeviceTransferJob, &DeviceTransfer::transferToDeviceMain>
    kTransferToDevice{};
inline constexpr JobRoute<TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, ThumbnailRequest,
                          &NasFileReads::downloadNasFileThumbnailMain>
    kDownloadNasFileThumbnail{};
inline constexpr JobRoute<TASK_BROWSE_NORMAL_NAS_FILE, OpenFileJob, &NasFileReads::browseNormalNasFileMain>
    kBrowseNormalNasFile{};
inline constexpr JobRoute<TASK_GET_DETAILS, DetailsRequest, &NasFileReads::getDetailsMain> kGetDetails{};
// The ToastJob's queueId is set by the JobQueueFill specialization above.
inline constexpr JobRoute<TASK_WEAKHINT, ToastJob, &MediaJobs::weakHintMain> kWeakHint{};
// NoRecord: the idle timer is posted without a record of its own.
inline constexpr JobRoute<TASK_PLAYER_IDLE_TIMER, NoRecord, &MediaJobs::playerIdleTimerMain> kPlayerIdleTimer{};
inline constexpr JobRoute<TASK_PREPARE_MEDIA, MediaJob, &MediaJobs::prepareMediaMain> kPrepareMedia{};
