// Upload intake (TASK_ADD_UPLOAD), the wake-ups of a device's upload
// pipeline that the service core does not post itself.

#include <sys/stat.h>

#include <algorithm>

#include "engine/TransferRoutes.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/TransferShared.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

// ----- wake-ups -------------------------------------------------------------

void ProcessHelper::startCalcFile(const std::string& deviceId) {
    int q = registerTaskQueue(deviceId + QueueSuffix::CALC_FILE, TASK_CALC_FILE);
    post(kCalcFile, q, new DeviceArgJob{deviceId, -1, q});
}

void ProcessHelper::startAutoReupload(const std::string& deviceId) {
    transfers_.noteUploadsDry(deviceId);
    int q = registerTaskQueue(deviceId + QueueSuffix::AUTO_REUPLOAD, TASK_AUTO_REUPLOAD);
    post(kAutoReupload, q, new DeviceQueueJob{q, deviceId});
}

void ProcessHelper::postRefreshEntry(const std::string& deviceId) {
    int q = registerTaskQueue(deviceId + QueueSuffix::REFRESH_ENTRY, TASK_REFRESH_ENTRY);
    post(kRefreshEntry, q, new DeviceQueueJob{q, deviceId});
}

// ----- intake ---------------------------------------------------------------

void transfer_detail::TellUploadNotQueued(ProcessHelper& ph, bool folders, const std::string& failure) {
    ph.raiseToast(std::wstring(folders ? L"上传的文件夹未能加入传输列表" : L"上传的文件未能加入传输列表") + L"（" +
                      Utf8ToWide(failure) + L"）",
                  true);
}

namespace {

std::wstring withoutTrailingSeparators(std::wstring path) {
    while (path.size() > 1 && path.back() == kLocalPathSep) path.pop_back();
    return path;
}

// True when `path` lies below `folder` (not the folder itself).
bool liesBelow(const std::wstring& path, const std::wstring& folder) {
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return folder.back() == kLocalPathSep || path[folder.size()] == kLocalPathSep;
}

// The chosen items of one parent folder: each lands at the destination
// under its own name.
struct ParentGroup {
    std::wstring parent;
    std::vector<std::wstring> folders;
    std::vector<std::wstring> files;
};

// A selection as a file manager hands it over may name a folder and items
// inside it, in any order, and items of different folders. Items inside a
// chosen folder go with it (once, in their place); the rest are grouped by
// their parent folder, in the order chosen.
std::vector<ParentGroup> groupSelection(const std::vector<std::wstring>& paths) {
    std::vector<std::wstring> items;
    std::vector<bool> isFolder;
    for (const std::wstring& raw : paths) {
        const std::wstring path = withoutTrailingSeparators(raw);
        if (std::find(items.begin(), items.end(), path) != items.end()) continue;
        struct stat st {};
        const bool folder = ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!folder && !FileExists(path)) continue;
        items.push_back(path);
        isFolder.push_back(folder);
    }
    std::vector<ParentGroup> groups;
    for (std::size_t i = 0; i < items.size(); ++i) {
        bool inside = false;
        for (std::size_t j = 0; j < items.size() && !inside; ++j) inside = isFolder[j] && liesBelow(items[i], items[j]);
        if (inside) continue;
        const std::wstring parent = GetParentPath(items[i], kLocalPathSep);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const ParentGroup& g) { return g.parent == parent; });
        if (group == groups.end()) group = groups.insert(groups.end(), ParentGroup{parent, {}, {}});
        (isFolder[i] ? group->folders : group->files).push_back(items[i]);
    }
    return groups;
}

}  // namespace

void ProcessHelper::addUploadMain(AddUploadJob& job) {
    transfers_.stopMarker().clearUploadsFor(job.facc_id);

    DBHelper& db = DBHelper::getInstance();
    bool filesAdded = false;
    for (const ParentGroup& group : groupSelection(job.paths)) {
        UploadRequest request;
        request.faccId = job.facc_id;
        request.rootParentLabelId = job.destination;
        request.rootParentLocalPath = group.parent;
        request.skipHidden = job.skipHidden;
        std::string failure;
        if (!group.folders.empty()) {
            request.paths = group.folders;
            if (!db.addUploadFolders(request, &failure)) transfer_detail::TellUploadNotQueued(*this, true, failure);
        }
        if (!group.files.empty()) {
            request.paths = group.files;
            failure.clear();
            if (!db.addUploadFiles(request, getAccountId(), &failure))
                transfer_detail::TellUploadNotQueued(*this, false, failure);
            filesAdded = true;
        }
    }

    if (filesAdded) postRefreshEntry(job.facc_id);
    int parse = registerTaskQueue(job.facc_id + QueueSuffix::PARSE_UPLOAD_FOLDER, TASK_PARSE_UPLOAD_FOLDER);
    post(kParseUploadFolder, parse, new DeviceJob{job.facc_id, parse});
    startCalcFile(job.facc_id);
    startUploadFile(job.facc_id);
}
