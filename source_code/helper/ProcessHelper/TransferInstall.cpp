// Handlers of the transfer engine's task ids.

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/TransferRecords.h"
#include "quillmerecommon/Logger.h"

namespace {

template <class T>
void fillQueueId(T& job, int taskId) {
    if constexpr (requires { job.queueId; }) {
        if (job.queueId == 0) job.queueId = taskId;
    }
}

// Serves a payload of type T with a member; a payload of another type is
// refused and destroyed.
template <class T, void (ProcessHelper::*Member)(T&)>
void serveTransfers(TaskEngine&, int taskId, TaskPayload& payload) {
    T* job = payload.as<T>();
    if (!job) {
        QM_LOG("task %d: payload of an unexpected type dropped", taskId);
        return;
    }
    fillQueueId(*job, taskId);
    (ProcessHelper::getInstance().*Member)(*job);
}

// As serveTransfers, then the job itself is delivered back under the same id and
// belongs to the UI.
template <class T, void (ProcessHelper::*Member)(T&), int ResultId>
void serveAndReturn(TaskEngine&, int taskId, TaskPayload& payload) {
    T* job = payload.as<T>();
    if (!job) {
        QM_LOG("task %d: payload of an unexpected type dropped", taskId);
        return;
    }
    ProcessHelper& ph = ProcessHelper::getInstance();
    (ph.*Member)(*job);
    ph.sendTaskResult(ResultId, std::move(payload));
}

}  // namespace

void ProcessHelper::installTransferHandlers() {
    TaskEngine& e = engine();
    e.setHandler(TASK_ADD_UPLOAD, &serveTransfers<AddUploadJob, &ProcessHelper::addUploadMain>);
    e.setHandler(TASK_PARSE_UPLOAD_FOLDER, &serveTransfers<DeviceJob, &ProcessHelper::parseUploadFolderMain>);
    e.setHandler(TASK_CALC_FILE, &serveTransfers<DeviceArgJob, &ProcessHelper::calcFileMain>);
    e.setHandler(TASK_UPLOAD_FILE, &serveTransfers<DeviceArgJob, &ProcessHelper::uploadFileMain>);
    e.setHandler(TASK_AUTO_REUPLOAD, &serveTransfers<DeviceQueueJob, &ProcessHelper::autoReuploadMain>);
    e.setHandler(TASK_REFRESH_ENTRY, &serveTransfers<DeviceQueueJob, &ProcessHelper::refreshEntryMain>);
    e.setHandler(TASK_ADD_DOWNLOAD, &serveTransfers<AddDownloadJob, &ProcessHelper::addDownloadMain>);
    e.setHandler(TASK_CREATE_DOWNLOAD_FOLDER, &serveTransfers<DeviceJob, &ProcessHelper::createDownloadFolderMain>);
    e.setHandler(TASK_DOWNLOAD_FILE, &serveTransfers<DeviceJob, &ProcessHelper::downloadFileMain>);
    e.setHandler(TASK_LOAD_TASK_PAGE, &serveTransfers<TaskPageRequest, &ProcessHelper::loadTaskPageMain>);
    e.setHandler(TASK_RELOAD_TASK_PAGE, &serveTransfers<TaskPageRequest, &ProcessHelper::reloadTaskPageMain>);
    e.setHandler(TASK_FETCH_TASK_ROWS, &serveTransfers<TaskRowsRequest, &ProcessHelper::fetchTaskRowsMain>);
    e.setHandler(TASK_PAUSE_FILE_TASKS,
                 &serveAndReturn<FileTaskPauseJob, &ProcessHelper::pauseFileTasksMain, TASK_PAUSE_FILE_TASKS>);
    e.setHandler(TASK_PAUSE_ALL, &serveAndReturn<PauseAllJob, &ProcessHelper::pauseAllMain, TASK_PAUSE_ALL>);
    e.setHandler(TASK_REMOVE_ALL, &serveAndReturn<RemoveAllJob, &ProcessHelper::removeAllMain, TASK_REMOVE_ALL>);
}
