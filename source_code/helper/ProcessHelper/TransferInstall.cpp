// Handlers of the transfer engine's task ids.

#include "helper/ProcessHelper/ServeJob.h"
#include "helper/ProcessHelper/TransferJobs.h"
#include "helper/ProcessHelper/TransferRecords.h"

namespace {

// Takes the job and an int and does nothing with them; it is passed as the third template argument
// of ServeTyped in serveAndReturn.
template <class T>
void keepQueue(T&, int) {}

// As ServeJob, then the job itself is delivered back under the same id and
// belongs to the UI.
template <class T, auto Member, int ResultId>
void serveAndReturn(TaskEngine&, int taskId, TaskPayload& payload) {
    // Only when ServeTyped returns true is the payload sent back. Every install below gives
    // ResultId the same value as its own task id, so the UI gets the job back under the id it
    // posted. The payload is moved, so it must not be touched after this call.
    if (ServeTyped<T, Member, &keepQueue<T>>(taskId, payload)) {
        ProcessHelper::getInstance().sendTaskResult(ResultId, std::move(payload));
    }
}

}  // namespace

// Maps each transfer task id to the handler the engine calls for it. The first twelve go through
// ServeJob with a job type and the member that runs it.
void ProcessHelper::installTransferHandlers() {
    TaskEngine& e = engine();
    e.setHandler(TASK_ADD_UPLOAD, &ServeJob<AddUploadJob, &ProcessHelper::addUploadMain>);
    e.setHandler(TASK_PARSE_UPLOAD_FOLDER, &ServeJob<DeviceJob, &ProcessHelper::parseUploadFolderMain>);
    e.setHandler(TASK_CALC_FILE, &ServeJob<DeviceArgJob, &ProcessHelper::calcFileMain>);
    e.setHandler(TASK_UPLOAD_FILE, &ServeJob<DeviceArgJob, &ProcessHelper::uploadFileMain>);
    e.setHandler(TASK_AUTO_REUPLOAD, &ServeJob<DeviceQueueJob, &ProcessHelper::autoReuploadMain>);
    e.setHandler(TASK_REFRESH_ENTRY, &ServeJob<DeviceQueueJob, &ProcessHelper::refreshEntryMain>);
    e.setHandler(TASK_ADD_DOWNLOAD, &ServeJob<AddDownloadJob, &ProcessHelper::addDownloadMain>);
    e.setHandler(TASK_CREATE_DOWNLOAD_FOLDER, &ServeJob<DeviceJob, &ProcessHelper::createDownloadFolderMain>);
    e.setHandler(TASK_DOWNLOAD_FILE, &ServeJob<DeviceJob, &ProcessHelper::downloadFileMain>);
    e.setHandler(TASK_LOAD_TASK_PAGE, &ServeJob<TaskPageRequest, &TransferPages::loadTaskPageMain>);
    e.setHandler(TASK_RELOAD_TASK_PAGE, &ServeJob<TaskPageRequest, &TransferPages::reloadTaskPageMain>);
    e.setHandler(TASK_FETCH_TASK_ROWS, &ServeJob<TaskRowsRequest, &TransferPages::fetchTaskRowsMain>);
    // The pause and remove handlers use serveAndReturn instead of ServeJob, so their job goes back
    // to the UI after it has run.
    e.setHandler(TASK_PAUSE_FILE_TASKS,
                 &serveAndReturn<FileTaskPauseJob, &TransferControl::pauseFileTasksMain, TASK_PAUSE_FILE_TASKS>);
    e.setHandler(TASK_PAUSE_ALL, &serveAndReturn<PauseAllJob, &TransferControl::pauseAllMain, TASK_PAUSE_ALL>);
    e.setHandler(TASK_REMOVE_ALL, &serveAndReturn<RemoveAllJob, &TransferControl::removeAllMain, TASK_REMOVE_ALL>);
}
