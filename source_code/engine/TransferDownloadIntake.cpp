// Download intake (TASK_ADD_DOWNLOAD) and the wake-up of a device's whole
// download pipeline.

#include <algorithm>

#include "engine/TransferRoutes.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/TransferShared.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/VisibleText.h"

// Does nothing for an empty list; otherwise shows one toast with the count and at most the first
// five names, each quoted and joined by "、", with "…" when there are more. For example, 7 names
// give the count 7, five names, then "…".
void transfer_detail::TellRefusedDownloadNames(ProcessHelper& ph, const std::vector<std::string>& names) {
    if (names.empty()) return;
    constexpr std::size_t kNamed = 5;
    std::wstring text = L"有" + std::to_wstring(names.size()) + L"项的名称不能用作本地文件名，未下载：";
    for (std::size_t i = 0; i < std::min(names.size(), kNamed); ++i) {
        // A NUL would end the text: it is shown as its picture.
        std::string raw = names[i];
        std::wstring shown;
        // Each NUL-free piece is decoded, then U+2400 stands in for the NUL, and at = nul plus
        // ++at resumes past it: "a\0b" shows as a, U+2400, b.
        for (std::size_t at = 0;; ++at) {
            const std::size_t nul = raw.find('\0', at);
            shown += DecodeDeviceText(raw.substr(at, nul == std::string::npos ? std::string::npos : nul - at));
            if (nul == std::string::npos) break;
            shown += L'\x2400';
            at = nul;
        }
        if (i > 0) text += L"、";
        text += L"\"" + VisibleText(shown) + L"\"";
    }
    if (names.size() > kNamed) text += L"…";
    ph.raiseToast(text, true);
}

// Cleared first, as downloadFileMain stops for a device whose downloads are marked stopped.
void ProcessHelper::addDownloadMain(AddDownloadJob& job) {
    transfers_.stopMarker().clearDownloadsFor(job.facc_id);

    DBHelper& db = DBHelper::getInstance();
    DownloadRequest request;
    request.faccId = job.facc_id;
    request.source = job.source;
    request.localFolder = job.local_folder;
    std::vector<std::string> refused;
    request.refusedNames = &refused;
    // One request serves folders and files, with only its items swapped, so a single refused list
    // and toast cover both.
    request.items = job.folders;
    db.addDownloadFolders(request);
    request.items = job.files;
    db.addDownloadFiles(request);
    transfer_detail::TellRefusedDownloadNames(*this, refused);

    if (!job.files.empty()) postRefreshEntry(job.facc_id);
    int q = registerTaskQueue(job.facc_id + QueueSuffix::CREATE_DOWNLOAD_FOLDER, TASK_CREATE_DOWNLOAD_FOLDER);
    post(kCreateDownloadFolder, q, new DeviceJob{job.facc_id, q});
    startDownloadFile(job.facc_id);
}

// Wakes the file worker and folder expansion without adding rows or clearing the stop mark.
void ProcessHelper::startDownloadTasks(const std::string& deviceId) {
    startDownloadFile(deviceId);
    int q = registerTaskQueue(deviceId + QueueSuffix::CREATE_DOWNLOAD_FOLDER, TASK_CREATE_DOWNLOAD_FOLDER);
    post(kCreateDownloadFolder, q, new DeviceJob{deviceId, q});
}
