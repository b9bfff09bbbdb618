// Handlers of the transfer engine's task ids.

#include "helper/ProcessHelper/JobKind.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/TransferControl.h"
#include "helper/ProcessHelper/TransferPages.h"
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
template <class T, auto Member>
void serveTransfers(TaskEngine&, int taskId, TaskPayload& payload) {
    T* job = payload.as<T>();
    if (!job) {
        QM_LOG("task %d: payload of an unexpected type dropped", taskId);
        return;
    }
    fillQueueId(*job, taskId);
    RunHandler<Member>(ProcessHelper::getInstance(), *job);
}

// As serveTransfers, then the job itself is delivered back under the same id and
// belongs to the UI.
template <class T, auto Member, int ResultId>
void serveAndReturn(TaskEngine&, int taskId, TaskPayload& payload) {
    T* job = payload.as<T>();
    if (!job) {
        QM_LOG("task %d: payload of an unexpected type dropped", taskId);
        return;
    }
    ProcessHelper& ph = ProcessHelper::getInstance();
    RunHandler<Member>(ph, *job);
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
    e.setHandler(TASK_LOAD_TASK_PAGE, &serveTransfers<TaskPageRequest, &TransferPages::loadTaskPageMain>);
    e.setHandler(TASK_RELOAD_TASK_PAGE, &serveTransfers<TaskPageRequest, &TransferPages::reloadTaskPageMain>);
    e.setHandler(TASK_FETCH_TASK_ROWS, &serveTransfers<TaskRowsRequest, &TransferPages::fetchTaskRowsMain>);
    e.setHandler(TASK_PAUSE_FILE_TASKS,
                 &serveAndReturn<FileTaskPauseJob, &TransferControl::pauseFileTasksMain, TASK_PAUSE_FILE_TASKS>);
    e.setHandler(TASK_PAUSE_ALL, &serveAndReturn<PauseAllJob, &TransferControl::pauseAllMain, TASK_PAUSE_ALL>);
    e.setHandler(TASK_REMOVE_ALL, &serveAndReturn<RemoveAllJob, &TransferControl::removeAllMain, TASK_REMOVE_ALL>);
}
