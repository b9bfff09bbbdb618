#pragma once
// The job kinds of the device file services (JobKind.h), one implementation
// file each; FileServiceInstall.cpp names their handlers in the dispatch
// table. Records: FileServiceRecords.h.

#include <string>

#include "engine/FileServiceRecords.h"
#include "engine/JobKind.h"
#include "results/TaskRecords.h"

namespace fileservice {
struct DeviceAccess;
}

// ----- FileServiceListing.cpp
// The listing handlers of the main view (TASK_LIST_LABELS,
// TASK_LIST_LABEL_FILES, TASK_LIST_FOLDERS, TASK_LIST_FOLDER_FILES): one page
// of the engine's page queries, sent to the view, or the failure with its
// text. The page queries themselves are members of ProcessHelper (the
// download folder walker asks them too).
class FolderListing : public JobKind {
public:
    using JobKind::JobKind;
    void listLabelsMain(LabelListRequest& request);
    void listLabelFilesMain(LabelListRequest& request);
    void listFoldersMain(PathListRequest& request);
    void listFolderFilesMain(PathListRequest& request);
};

// ----- FileServiceTree.cpp
// Folder trees (navigation pane and save window, TASK_LIST_TREE_CHILDREN) and
// the backup destination picker (TASK_LIST_PICKER_CHILDREN): every page of a
// node's child folders.
class FolderTrees : public JobKind {
public:
    using JobKind::JobKind;
    void listTreeChildrenMain(TreeChildrenRequest& request);
    void listPickerChildrenMain(DeviceText& request);

private:
    void sendPickerChildren(const DeviceText& request);
    void sendTreeNodeFailed(const TreeChildrenRequest& request, const std::wstring& node);
};

// ----- FileServiceDevice.cpp
// Device details (TASK_GET_DEVICE_INFO), the remote-desktop address through
// the tunnel (TASK_GET_REMOTE_DESKTOP_ADDRESS) and the device picture
// (TASK_DEVICE_THUMBNAIL). The remote-desktop port numbering and the
// addresses made stay in ProcessHelper.
class DeviceDetails : public JobKind {
public:
    using JobKind::JobKind;
    void getDeviceInfoMain(DeviceJob& job);
    void getRemoteDesktopAddressMain(DeviceJob& job);
    void downloadDeviceThumbnailMain(DeviceThumbnailJob& job);
};

// ----- FileServicePaths.cpp
// Path queries of the windows: the breadcrumb of a device location
// (TASK_GET_PATH_INFO) and the paste check, every label above a paste's
// destination (TASK_PASTE_CHECK). The label path readers they use are
// members of ProcessHelper (backup asks them too).
class DevicePaths : public JobKind {
public:
    using JobKind::JobKind;
    void getPathInfoMain(NavigateRequest& request);
    void pasteCheckMain(PasteCheckJob& job);
};

// ----- FileServiceCreate.cpp
// The "new folder" command (TASK_NEW_FOLDER): a folder or label with a free
// numbered name. Creating one folder or a whole label path are members of
// ProcessHelper (backup creates its destinations with them).
class NewFolder : public JobKind {
public:
    using JobKind::JobKind;
    void newFolderMain(NewFolderJob& job);
};

// ----- FileServiceOps.cpp
// Operations on one device's files and labels: delete (TASK_REMOVE_FILE),
// move, copy or mount (TASK_NAS_FILE_OR_LABEL_OPERATION) and rename
// (TASK_RENAME_NAS_FILE_OR_LABEL). Posting a rename stays a member of
// ProcessHelper (ProcessHelper::renameNasLabelOrFile).
class FileOperations : public JobKind {
public:
    using JobKind::JobKind;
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
};

// ----- FileServiceTransfer.cpp
// Transfer between devices (TASK_TRANSFER_TO_DEVICE): one encrypted request
// to the PC-hosted side, which moves the data to or from the other device.
class DeviceTransfer : public JobKind {
public:
    using JobKind::JobKind;
    void transferToDeviceMain(DeviceTransferJob& job);
};

// ----- FileServiceCache.cpp
// Reads of device files for the windows: thumbnails
// (TASK_DOWNLOAD_NAS_FILE_THUMBNAIL), a file fetched into the local cache to
// be opened (TASK_BROWSE_NORMAL_NAS_FILE) and the details of a label or file
// (TASK_GET_DETAILS). Direct download links and the last file error text stay
// members of ProcessHelper (the windows ask them).
class NasFileReads : public JobKind {
public:
    using JobKind::JobKind;
    void downloadNasFileThumbnailMain(ThumbnailRequest& request);
    void browseNormalNasFileMain(OpenFileJob& job);
    void getDetailsMain(DetailsRequest& request);
};

// ----- FileServiceMedia.cpp
// The toast timer (TASK_WEAKHINT), the player's idle timer
// (TASK_PLAYER_IDLE_TIMER) and media preparation for the player
// (TASK_PREPARE_MEDIA). Their timer step and the player item stay in
// ProcessHelper's file service state.
class MediaJobs : public JobKind {
public:
    using JobKind::JobKind;
    void weakHintMain(ToastJob& job);
    void playerIdleTimerMain();
    void prepareMediaMain(MediaJob& job);
};
