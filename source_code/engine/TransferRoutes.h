/*
 * Binds each transfer task id to the job type it carries and the member function that runs it, as
 * one constexpr JobRoute object per task. Upload, download and worker tasks go to ProcessHelper,
 * the task-list page tasks to TransferPages, and the pause and remove tasks to TransferControl.
 * Add-download jobs get a JobQueueFill specialization whose fill does nothing with the job or the
 * int it is given.
 */
#pragma once
// Job routes of the transfer engine (JobRoute.h).

#include "engine/JobRoute.h"
#include "engine/ResultKinds.h"
#include "engine/TransferJobs.h"
#include "engine/TransferRecords.h"

// An add-download job keeps the queue id its poster gave it.
template <>
struct JobQueueFill<AddDownloadJob> {
    static void fill(AddDownloadJob&, int) {}
};

inline constexpr JobRoute<TASK_ADD_UPLOAD, AddUploadJob, &ProcessHelper::addUploadMain> kAddUpload{};
inline constexpr JobRoute<TASK_PARSE_UPLOAD_FOLDER, DeviceJob, &ProcessHelper::parseUploadFolderMain>
    kParseUploadFolder{};
inline constexpr JobRoute<TASK_CALC_FILE, DeviceArgJob, &ProcessHelper::calcFileMain> kCalcFile{};
inline constexpr JobRoute<TASK_UPLOAD_FILE, DeviceArgJob, &ProcessHelper::uploadFileMain> kUploadFile{};
inline constexpr JobRoute<TASK_AUTO_REUPLOAD, DeviceQueueJob, &ProcessHelper::autoReuploadMain> kAutoReupload{};
inline constexpr JobRoute<TASK_REFRESH_ENTRY, DeviceQueueJob, &ProcessHelper::refreshEntryMain> kRefreshEntry{};
inline constexpr JobRoute<TASK_ADD_DOWNLOAD, AddDownloadJob, &ProcessHelper::addDownloadMain> kAddDownload{};
inline constexpr JobRoute<TASK_CREATE_DOWNLOAD_FOLDER, DeviceJob, &ProcessHelper::createDownloadFolderMain>
    kCreateDownloadFolder{};
inline constexpr JobRoute<TASK_DOWNLOAD_FILE, DeviceJob, &ProcessHelper::downloadFileMain> kDownloadFile{};
// Load and reload use the same TaskPageRequest job type and differ only in their handler.
inline constexpr JobRoute<TASK_LOAD_TASK_PAGE, TaskPageRequest, &TransferPages::loadTaskPageMain> kLoadTaskPage{};
inline constexpr JobRoute<TASK_RELOAD_TASK_PAGE, TaskPageRequest, &TransferPages::reloadTaskPageMain>
    kReloadTaskPage{};
inline constexpr JobRoute<TASK_FETCH_TASK_ROWS, TaskRowsRequest, &TransferPages::fetchTaskRowsMain> kFetchTaskRows{};
// Only the three TransferControl routes pass a fourth argument, a result kind from ResultKinds.h;
// the other routes give none.
inline constexpr JobRoute<TASK_PAUSE_FILE_TASKS, FileTaskPauseJob, &TransferControl::pauseFileTasksMain,
                          kFileTasksPaused>
    kPauseFileTasks{};
inline constexpr JobRoute<TASK_PAUSE_ALL, PauseAllJob, &TransferControl::pauseAllMain, kAllPaused>
    kPauseAll{};
inline constexpr JobRoute<TASK_REMOVE_ALL, RemoveAllJob, &TransferControl::removeAllMain, kAllRemoved>
    kRemoveAll{};
