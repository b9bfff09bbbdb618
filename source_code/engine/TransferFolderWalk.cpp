// Upload folder walker: expands a device's upload folder rows one level at a
// time into upload rows (files) and further folder rows (sub-folders).

#include <ctime>
#include <filesystem>
#include <system_error>

#include "results/DebugOutput.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/TransferShared.h"
#include "store/DBHelper.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// One level of a local folder: regular files (also through a link) and real
// sub-folders. A link to a folder is not followed, so a link loop cannot
// make the walk endless, and nothing outside the chosen tree is uploaded.
// With skipHidden, dot-entries (files and folders) are left out.
// False when the listing broke off with a read error before its end (what
// was found so far stays in the lists); a folder that cannot be opened at
// all (removed meanwhile) lists as empty.
bool listUploadFolder(const std::wstring& folder, bool skipHidden, std::vector<std::wstring>& files,
                      std::vector<std::wstring>& folders) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs::path(WideToUtf8(folder)), ec), end;
    if (ec) return true;
    for (; it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::error_code ec2;
        const std::string name = e.path().filename().string();
        if (skipHidden && name.rfind('.', 0) == 0) continue;
        const std::wstring full = folder + L"/" + Utf8ToWide(name);
        if (e.is_symlink(ec2)) {
            if (fs::is_regular_file(e.path(), ec2)) files.push_back(full);
            continue;
        }
        if (e.is_directory(ec2))
            folders.push_back(full);
        else if (e.is_regular_file(ec2))
            files.push_back(full);
    }
    return !ec;
}

}  // namespace

void ProcessHelper::parseUploadFolderMain(DeviceJob& job) {
    DBHelper& db = DBHelper::getInstance();
    for (;;) {
        TransferFolderInfo folder;
        if (!db.getNextTransferFolder(job.deviceId, &folder, true)) return;
        if (isTaskObsolete(job.queueId)) return;

        std::vector<std::wstring> files;
        std::vector<std::wstring> folders;
        bool complete = false;
        for (int attempt = 0; attempt < transfer_detail::kListAttempts && !complete; ++attempt) {
            files.clear();
            folders.clear();
            complete = listUploadFolder(folder.localPath, folder.skipHidden, files, folders);
        }

        const std::int64_t t0 = std::time(nullptr);
        if (!files.empty()) {
            std::string failure;
            const bool stored = db.addWalkedUploadFiles(job.deviceId, folder.taskId, getAccountId(), files,
                                                        folder.parentLabelId, &failure);
            startCalcFile(job.deviceId);
            postRefreshEntry(job.deviceId);
            if (!stored) {
                // The folder row stays: its files are listed again at the
                // queue's next wake-up instead of being dropped unseen.
                transfer_detail::TellUploadNotQueued(*this, false, failure);
                return;
            }
        }
        const std::int64_t t1 = std::time(nullptr);
        if (!folders.empty()) {
            std::string failure;
            if (!db.addWalkedUploadFolders(job.deviceId, folder.taskId, folders, folder.parentLabelId, &failure)) {
                transfer_detail::TellUploadNotQueued(*this, true, failure);
                return;
            }
        }
        const std::int64_t t2 = std::time(nullptr);
        DebugOutput("aaa=============================== insert tabel get son: " + std::to_string(t0) + ", " +
                    std::to_string(t1) + ", " + std::to_string(t2) + ", son file count: " +
                    std::to_string(files.size()) + ", sub folder count: " + std::to_string(folders.size()) + "\n");

        if (!complete) {
            // What was read is queued; the folder row stays, so the rest of
            // the folder is listed again at the queue's next wake-up instead
            // of being dropped unseen.
            DebugOutput("upload folder listing broke off: " + WideToUtf8(folder.localPath) + "\n");
            return;
        }
        db.deleteTransferFolder(job.deviceId, folder.folderId);
        db.deleteTransferTaskIfDone(job.deviceId, folder.taskId);
    }
}
