// Upload intake (TASK_ADD_UPLOAD), the wake-ups of a device's upload
// pipeline that the service core does not post itself, and the stop marker.

#include <sys/stat.h>

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/TransferRecords.h"
#include "helper/dbhelper/DBHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

// ----- stop marker ----------------------------------------------------------

TransferStopMarker& TransferStopMarker::instance() {
    static TransferStopMarker marker;
    return marker;
}

TransferStopMarker::Snapshot TransferStopMarker::get() {
    std::lock_guard<std::mutex> g(m_);
    return s_;
}

void TransferStopMarker::setDevice(const std::string& deviceId) {
    std::lock_guard<std::mutex> g(m_);
    s_.stoppedDeviceId = deviceId;
}

void TransferStopMarker::setUploads(const std::string& deviceId, bool stopped) {
    std::lock_guard<std::mutex> g(m_);
    s_.stoppedDeviceId = deviceId;
    s_.uploadsStopped = stopped;
}

void TransferStopMarker::setDownloads(const std::string& deviceId, bool stopped) {
    std::lock_guard<std::mutex> g(m_);
    s_.stoppedDeviceId = deviceId;
    s_.downloadsStopped = stopped;
}

void TransferStopMarker::clearUploadsFor(const std::string& deviceId) {
    std::lock_guard<std::mutex> g(m_);
    if (s_.stoppedDeviceId == deviceId) s_.uploadsStopped = false;
}

void TransferStopMarker::clearDownloadsFor(const std::string& deviceId) {
    std::lock_guard<std::mutex> g(m_);
    if (s_.stoppedDeviceId == deviceId) s_.downloadsStopped = false;
}

bool TransferStopMarker::downloadsStoppedFor(const std::string& deviceId) {
    std::lock_guard<std::mutex> g(m_);
    return s_.downloadsStopped && s_.stoppedDeviceId == deviceId;
}

bool TransferStopMarker::uploadsStoppedFor(const std::string& deviceId) {
    std::lock_guard<std::mutex> g(m_);
    return s_.uploadsStopped && s_.stoppedDeviceId == deviceId;
}

void TransferStopMarker::reset() {
    std::lock_guard<std::mutex> g(m_);
    s_ = Snapshot{};
}

// ----- wake-ups -------------------------------------------------------------

void ProcessHelper::startCalcFile(const std::string& deviceId) {
    int q = registerTaskQueue(deviceId + QueueSuffix::CALC_FILE, TASK_CALC_FILE);
    postTask(q, new DeviceArgJob{deviceId, -1, q});
}

void ProcessHelper::startAutoReupload(const std::string& deviceId) {
    int q = registerTaskQueue(deviceId + QueueSuffix::AUTO_REUPLOAD, TASK_AUTO_REUPLOAD);
    postTask(q, new DeviceQueueJob{q, deviceId});
}

void ProcessHelper::postRefreshEntry(const std::string& deviceId) {
    int q = registerTaskQueue(deviceId + QueueSuffix::REFRESH_ENTRY, TASK_REFRESH_ENTRY);
    postTask(q, new DeviceQueueJob{q, deviceId});
}

// ----- intake ---------------------------------------------------------------

void ProcessHelper::addUploadMain(AddUploadJob& job) {
    TransferStopMarker::instance().clearUploadsFor(job.facc_id);

    UploadRequest request;
    request.faccId = job.facc_id;
    request.rootParentLabelId = job.destination;
    std::vector<std::wstring> folders;
    std::vector<std::wstring> files;
    for (const std::wstring& path : job.paths) {
        if (request.rootParentLocalPath.empty()) request.rootParentLocalPath = GetParentPath(path, kLocalPathSep);
        struct stat st {};
        if (::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(path);
        else if (FileExists(path))
            files.push_back(path);
    }

    DBHelper& db = DBHelper::getInstance();
    request.paths = folders;
    db.addUploadFolders(request);
    request.paths = files;
    db.addUploadFiles(request, getAccountId());

    if (!files.empty()) postRefreshEntry(job.facc_id);
    int parse = registerTaskQueue(job.facc_id + QueueSuffix::PARSE_UPLOAD_FOLDER, TASK_PARSE_UPLOAD_FOLDER);
    postTask(parse, new DeviceJob{job.facc_id, parse});
    startCalcFile(job.facc_id);
    startUploadFile(job.facc_id);
}
