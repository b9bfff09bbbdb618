// Upload intake (TASK_ADD_UPLOAD), the wake-ups of a device's upload
// pipeline that the service core does not post itself.

#include <sys/stat.h>

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/TransferRecords.h"
#include "helper/ProcessHelper/TransferShared.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "helper/dbhelper/DBHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

// ----- wake-ups -------------------------------------------------------------

void ProcessHelper::startCalcFile(const std::string& deviceId) {
    // The queue name is the device id plus the calc suffix, bound to TASK_CALC_FILE. One
    // DeviceArgJob that carries this queue's id is posted on it.
    int q = registerTaskQueue(deviceId + QueueSuffix::CALC_FILE, TASK_CALC_FILE);
    postTask(q, new DeviceArgJob{deviceId, -1, q});
}

// Calls noteUploadsDry before the re-upload job is queued.
void ProcessHelper::startAutoReupload(const std::string& deviceId) {
    transfers_.noteUploadsDry(deviceId);
    int q = registerTaskQueue(deviceId + QueueSuffix::AUTO_REUPLOAD, TASK_AUTO_REUPLOAD);
    postTask(q, new DeviceQueueJob{q, deviceId});
}

// Same pattern with the refresh suffix and TASK_REFRESH_ENTRY.
void ProcessHelper::postRefreshEntry(const std::string& deviceId) {
    int q = registerTaskQueue(deviceId + QueueSuffix::REFRESH_ENTRY, TASK_REFRESH_ENTRY);
    postTask(q, new DeviceQueueJob{q, deviceId});
}

// ----- intake ---------------------------------------------------------------

void transfer_detail::TellUploadNotQueued(bool folders, const std::string& failure) {
    // Picks the folder or the file wording and appends the store's failure text, converted from
    // UTF-8, in full-width parentheses.
    UiWeakHintShow(1,
                   std::wstring(folders ? L"上传的文件夹未能加入传输列表" : L"上传的文件未能加入传输列表") +
                       L"（" + Utf8ToWide(failure) + L"）",
                   true);
}

void ProcessHelper::addUploadMain(AddUploadJob& job) {
    // Clearing the device's upload stop flag first lets a device whose uploads were paused as a
    // whole take new uploads again.
    transfers_.stopMarker().clearUploadsFor(job.facc_id);

    UploadRequest request;
    request.faccId = job.facc_id;
    request.rootParentLabelId = job.destination;
    request.skipHidden = job.skipHidden;
    std::vector<std::wstring> folders;
    std::vector<std::wstring> files;
    // The root parent comes from the first path only. A path that stat reports as a directory is a
    // folder; otherwise, if it exists, it is a file. A path that is neither is dropped without
    // notice.
    for (const std::wstring& path : job.paths) {
        if (request.rootParentLocalPath.empty()) request.rootParentLocalPath = GetParentPath(path, kLocalPathSep);
        struct stat st {};
        if (::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(path);
        else if (FileExists(path))
            files.push_back(path);
    }

    DBHelper& db = DBHelper::getInstance();
    // The same request is sent twice with its paths swapped between the calls. A folder failure
    // does not stop the file call, and each failure gets its own message.
    request.paths = folders;
    std::string failure;
    if (!db.addUploadFolders(request, &failure)) transfer_detail::TellUploadNotQueued(true, failure);
    request.paths = files;
    failure.clear();
    if (!db.addUploadFiles(request, getAccountId(), &failure)) transfer_detail::TellUploadNotQueued(false, failure);

    // A refresh is posted only when files were given. The folder parse, the hash and the upload
    // wake-ups are posted in every case, even when both lists are empty.
    if (!files.empty()) postRefreshEntry(job.facc_id);
    int parse = registerTaskQueue(job.facc_id + QueueSuffix::PARSE_UPLOAD_FOLDER, TASK_PARSE_UPLOAD_FOLDER);
    postTask(parse, new DeviceJob{job.facc_id, parse});
    startCalcFile(job.facc_id);
    startUploadFile(job.facc_id);
}
