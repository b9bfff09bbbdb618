// Download folder expansion: lists each download folder row on the device
// page by page, storing child folders as folder rows and files as waiting
// download rows, and drops the row once the folder was listed to the end.

#include <chrono>

#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/TransferRecords.h"
#include "helper/ProcessHelper/TransferShared.h"
#include "helper/dbhelper/DBHelper.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

namespace {

constexpr std::int64_t kPage = 300;

// Done means the listing reached an empty page; Stale means the queue's task became obsolete or
// the wait was stopped; Failed means a request did not return HTTP_RESULT_OK.
enum class Phase { Done, Stale, Failed };

const Json::Value& entriesOf(const Json::Value& answer, const char* key) { return JsonMember(answer, key); }

}  // namespace

void ProcessHelper::createDownloadFolderMain(DeviceJob& job) {
    DBHelper& db = DBHelper::getInstance();
    const bool pc = IsPcHostedDevice(job.deviceId);
    for (;;) {
        TransferFolderInfo folder;
        // Each pass takes the device's next folder row, and the worker ends when none is left.
        if (!db.getNextTransferFolder(job.deviceId, &folder, false)) return;
        const std::string localUtf8 = WideToUtf8(folder.localPath);
        WriteLog("DOWNLOAD FOLDER CREATED: %s", "ProcessHelper", "ProcessHelper::createDownloadFolderMain",
                 localUtf8.c_str());

        // Stores one page as rows under this folder's local path; refused is handed to the store
        // through refusedNames, and whatever it holds afterwards goes to TellRefusedDownloadNames.
        auto storePage = [&](const Json::Value& entries, bool files) {
            std::vector<std::string> refused;
            DownloadRequest request;
            request.refusedNames = &refused;
            request.faccId = job.deviceId;
            request.localFolder = folder.localPath;
            for (const Json::Value& e : entries) {
                // Entries are logged one by one only for devices that are not PC-hosted.
                if (!pc) {
                    if (files)
                        WriteLog("DOWNLOAD FILE: parent_dir(%s), file_id(%lld), file_name(%s)", "ProcessHelper",
                                 "ProcessHelper::createDownloadFolderMain", localUtf8.c_str(),
                                 static_cast<long long>(JsonInt(e, "file_id", 0)), JsonText(e, "file_name").c_str());
                    else
                        WriteLog("DOWNLOAD FOLDER: parent_dir(%s), label_id(%lld), label_name(%s)", "ProcessHelper",
                                 "ProcessHelper::createDownloadFolderMain", localUtf8.c_str(),
                                 static_cast<long long>(JsonInt(e, "label_id", 0)), JsonText(e, "name").c_str());
                }
                request.items.push_back(e);
            }
            // Files start downloading as soon as their page is stored, without waiting for the
            // whole folder; child folders are only stored as rows.
            if (files) {
                db.addDownloadFiles(request);
                postRefreshEntry(job.deviceId);
                startDownloadFile(job.deviceId);
            } else {
                db.addDownloadFolders(request);
            }
            transfer_detail::TellRefusedDownloadNames(refused);
        };

        // Lists one kind of child page by page until an empty page.
        auto listAll = [&](bool files) -> Phase {
            // offset grows by the entries received, not by kPage: pages of 300, 300 and 120 lead
            // to requests at 300, 600 and 720, and the empty page at 720 ends the listing.
            std::int64_t offset = 0;
            for (;;) {
                Json::Value answer;
                HttpResult r;
                const char* key;
                // A PC-hosted device is listed by path, with its entries under "data"; other
                // devices are listed by label id, converted from wide text, with entries under
                // "contents" or "labels".
                if (pc) {
                    PathListRequest rq;
                    rq.faccId = job.deviceId;
                    rq.path = folder.parentLabelId;
                    rq.offset = offset;
                    rq.limit = kPage;
                    rq.sortType = SORT_TYPE_NAME;
                    rq.asc = false;
                    r = files ? queryWinNasFiles(job.queueId, rq, answer) : queryWinNasFolders(job.queueId, rq, answer);
                    key = "data";
                } else {
                    LabelListRequest rq;
                    rq.faccId = job.deviceId;
                    rq.labelId = WideToAnsi(folder.parentLabelId);
                    rq.offset = offset;
                    rq.limit = kPage;
                    rq.sortType = SORT_TYPE_NAME;
                    rq.asc = false;
                    r = files ? queryNasFiles(job.queueId, rq, answer, true) : queryNasLabels(job.queueId, rq, answer);
                    key = files ? "contents" : "labels";
                }
                // Obsolescence is checked before the result, so a superseded run stops even after
                // a good answer and stores nothing from it.
                if (isTaskObsolete(job.queueId)) return Phase::Stale;
                if (r != HTTP_RESULT_OK) return Phase::Failed;
                const Json::Value& entries = entriesOf(answer, key);
                // A missing or non-array member ends the listing like an empty page.
                if (!entries.isArray() || entries.empty()) return Phase::Done;
                storePage(entries, files);
                offset += static_cast<std::int64_t>(entries.size());
            }
        };

        // A failed listing is tried again a few times, a second apart; then
        // the row waits for the next wake-up (a connect, a resume).
        auto listWithRetry = [&](bool files) -> Phase {
            Phase p = listAll(files);
            // At most kListAttempts listings are made, the first included; each retry waits a
            // second and ends as Stale when the wait is stopped or the task became obsolete.
            for (int attempt = 1; p == Phase::Failed && attempt < transfer_detail::kListAttempts; ++attempt) {
                if (!engine().sleepUnlessStopped(job.queueId, std::chrono::milliseconds(1000))) return Phase::Stale;
                if (isTaskObsolete(job.queueId)) return Phase::Stale;
                p = listAll(files);
            }
            return p;
        };
        // Child folders are listed before files, and pages already stored stay stored when a later
        // phase does not finish.
        Phase p = listWithRetry(false);
        if (p != Phase::Done) return;  // stale: a newer run starts over; failed: the row waits for a wake-up
        if (isTaskObsolete(job.queueId)) return;
        p = listWithRetry(true);
        if (p != Phase::Done) return;
        if (isTaskObsolete(job.queueId)) return;
        // The folder row goes only when both kinds were listed to the end and the queue is still
        // current; otherwise it stays for a later run.
        db.deleteTransferFolder(job.deviceId, folder.folderId);
        db.deleteTransferTaskIfDone(job.deviceId, folder.taskId);
    }
}
