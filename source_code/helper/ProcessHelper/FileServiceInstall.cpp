// The task handlers of the device file services.

#include <type_traits>

#include "helper/ProcessHelper/FileServiceJobs.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessHelper/ServeJob.h"
#include "quillmerecommon/Logger.h"

namespace {

// A device job takes the id it is served under when it has none; jobs of
// named queues run on the queue they were posted to.
template <class T>
void fileServiceQueue(T& job, int taskId) {
    // A DeviceJob goes through FillQueueId; any other type gets the served id in queue_id or else
    // queueId, tried in that order, and a type with neither member is left untouched.
    if constexpr (std::is_same_v<T, DeviceJob>) {
        FillQueueId(job, taskId);
    } else if constexpr (requires { job.queue_id; }) {
        job.queue_id = taskId;
    } else if constexpr (requires { job.queueId; }) {
        job.queueId = taskId;
    }
}

// A handler for payload type T that runs Member through ServeJob with fileServiceQueue<T> as its
// queue step; one instantiation exists for each pair of record type and member used below.
template <class T, auto Member>
constexpr auto handle = &ServeJob<T, Member, &fileServiceQueue<T>>;

// The payload is never read: each call builds a MediaJobs on the ProcessHelper instance and runs
// one idle timer step.
void playerIdleHandler(TaskEngine&, int, TaskPayload&) {
    MediaJobs(ProcessHelper::getInstance()).playerIdleTimerMain();
}

// TASK_NAVIGATE has no worker of its own: a copy of the request goes to the
// navigator, and the posted record is freed.
void navigateStep(TaskEngine& engine, int taskId, TaskPayload& payload) {
    const NavigateRequest* rq = payload.as<NavigateRequest>();
    // As the log text says, a payload of another type is logged and nothing is sent.
    if (!rq) {
        QM_LOG("task %d: payload of an unexpected type dropped", taskId);
        return;
    }
    // The result carries a fresh copy, so it does not depend on how long the posted record lives.
    engine.sendTaskResult(TASK_NAVIGATE, TaskPayload(new NavigateRequest(*rq)), LINK_GROUP_NONE);
}

}  // namespace

// Binds each file service task id to its handler on engine_; TASK_NAVIGATE and
// TASK_PLAYER_IDLE_TIMER take plain functions, the rest a handle instantiation for their record
// type.
void ProcessHelper::installFileServiceHandlers() {
    TaskEngine& e = engine_;
    e.setHandler(TASK_LIST_LABELS, handle<LabelListRequest, &FolderListing::listLabelsMain>);
    e.setHandler(TASK_LIST_LABEL_FILES, handle<LabelListRequest, &FolderListing::listLabelFilesMain>);
    e.setHandler(TASK_LIST_FOLDERS, handle<PathListRequest, &FolderListing::listFoldersMain>);
    e.setHandler(TASK_LIST_FOLDER_FILES, handle<PathListRequest, &FolderListing::listFolderFilesMain>);
    e.setHandler(TASK_LIST_TREE_CHILDREN, handle<TreeChildrenRequest, &FolderTrees::listTreeChildrenMain>);
    e.setHandler(TASK_LIST_PICKER_CHILDREN, handle<DeviceText, &FolderTrees::listPickerChildrenMain>);
    e.setHandler(TASK_GET_DEVICE_INFO, handle<DeviceJob, &DeviceDetails::getDeviceInfoMain>);
    e.setHandler(TASK_GET_REMOTE_DESKTOP_ADDRESS, handle<DeviceJob, &DeviceDetails::getRemoteDesktopAddressMain>);
    e.setHandler(TASK_DEVICE_THUMBNAIL, handle<DeviceThumbnailJob, &DeviceDetails::downloadDeviceThumbnailMain>);
    e.setHandler(TASK_NAVIGATE, &navigateStep);
    // TASK_GET_PATH_INFO takes the same NavigateRequest record type that navigateStep copies for
    // TASK_NAVIGATE.
    e.setHandler(TASK_GET_PATH_INFO, handle<NavigateRequest, &DevicePaths::getPathInfoMain>);
    e.setHandler(TASK_NEW_FOLDER, handle<NewFolderJob, &NewFolder::newFolderMain>);
    e.setHandler(TASK_REMOVE_FILE, handle<RemoveFileJob, &FileOperations::removeFileMain>);
    e.setHandler(TASK_NAS_FILE_OR_LABEL_OPERATION,
                 handle<NasOperationJob, &FileOperations::nasFileOrLabelOperationMain>);
    e.setHandler(TASK_PASTE_CHECK, handle<PasteCheckJob, &DevicePaths::pasteCheckMain>);
    e.setHandler(TASK_RENAME_NAS_FILE_OR_LABEL, handle<RenameJob, &FileOperations::renameNasLabelOrFileMain>);
    e.setHandler(TASK_TRANSFER_TO_DEVICE, handle<DeviceTransferJob, &DeviceTransfer::transferToDeviceMain>);
    e.setHandler(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL,
                 handle<ThumbnailRequest, &NasFileReads::downloadNasFileThumbnailMain>);
    e.setHandler(TASK_BROWSE_NORMAL_NAS_FILE, handle<OpenFileJob, &NasFileReads::browseNormalNasFileMain>);
    e.setHandler(TASK_GET_DETAILS, handle<DetailsRequest, &NasFileReads::getDetailsMain>);
    e.setHandler(TASK_WEAKHINT, handle<ToastJob, &MediaJobs::weakHintMain>);
    e.setHandler(TASK_PLAYER_IDLE_TIMER, &playerIdleHandler);
    e.setHandler(TASK_PREPARE_MEDIA, handle<MediaJob, &MediaJobs::prepareMediaMain>);
}
