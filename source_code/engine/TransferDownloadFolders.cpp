// Download folder expansion: lists each download folder row on the device
// page by page, storing child folders as folder rows and files as waiting
// download rows, and drops the row once the folder was listed to the end.

#include <chrono>
#include <set>

#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/TransferShared.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

namespace {

constexpr std::int64_t kPage = 300;

// Inconsistent: the device's listing never ends (a page with nothing not
// listed before, as from a device that ignores the offset).
enum class Phase { Done, Stale, Failed, Inconsistent };

const Json::Value& entriesOf(const Json::Value& answer, const char* key) { return JsonMember(answer, key); }

// One download folder row listed on the device: its child folders become
// folder rows, its files waiting download rows, page by page.
class DownloadFolderListing {
public:
    DownloadFolderListing(ProcessHelper& ph, const DeviceJob& job, const TransferFolderInfo& folder)
        : ph_(ph), job_(job), folder_(folder), pc_(IsPcHostedDevice(job.deviceId)),
          localUtf8_(WideToUtf8(folder.localPath)) {}

    // Lists one kind of child (files or folders) to its end; a failed
    // listing is tried again a few times, a second apart, then the row waits
    // for the next wake-up (a connect, a resume).
    Phase listWithRetry(bool files) {
        Phase p = listAll(files);
        for (int attempt = 1; p == Phase::Failed && attempt < transfer_detail::kListAttempts; ++attempt) {
            if (!ph_.engine().sleepUnlessStopped(job_.queueId, std::chrono::milliseconds(1000))) return Phase::Stale;
            if (ph_.isTaskObsolete(job_.queueId)) return Phase::Stale;
            p = listAll(files);
        }
        return p;
    }

private:
    // One page of the device's listing, from `offset`; `key` names the
    // answer's member that holds the entries.
    HttpResult queryPage(bool files, std::int64_t offset, Json::Value& answer, const char*& key) {
        if (pc_) {
            PathListRequest rq;
            rq.faccId = job_.deviceId;
            rq.path = folder_.parentLabelId;
            rq.offset = offset;
            rq.limit = kPage;
            rq.sortType = SORT_TYPE_NAME;
            rq.asc = false;
            key = "data";
            return files ? ph_.queryWinNasFiles(job_.queueId, rq, answer)
                         : ph_.queryWinNasFolders(job_.queueId, rq, answer);
        }
        LabelListRequest rq;
        rq.faccId = job_.deviceId;
        rq.labelId = WideToAnsi(folder_.parentLabelId);
        rq.offset = offset;
        rq.limit = kPage;
        rq.sortType = SORT_TYPE_NAME;
        rq.asc = false;
        key = files ? "contents" : "labels";
        return files ? ph_.queryNasFiles(job_.queueId, rq, answer, true) : ph_.queryNasLabels(job_.queueId, rq, answer);
    }

    // What tells one entry of a listing from another.
    std::string entryKey(const Json::Value& e, bool files) const {
        if (pc_) return JsonText(e, "path");
        const char* id = files ? "file_id" : "label_id";
        return e.isObject() && e.isMember(id) ? std::to_string(JsonInt(e, id, 0)) : JsonCompact(e);
    }

    // Lists one kind of child page by page, until an empty page or the
    // total the listing names. A page that holds nothing not listed before
    // (a device that ignores the offset repeats its first page) ends the
    // listing as inconsistent instead of asking for ever.
    Phase listAll(bool files) {
        std::int64_t offset = 0;
        std::set<std::string> listed;
        for (;;) {
            Json::Value answer;
            const char* key = "";
            const HttpResult r = queryPage(files, offset, answer, key);
            if (ph_.isTaskObsolete(job_.queueId)) return Phase::Stale;
            if (r != HTTP_RESULT_OK) return Phase::Failed;
            const Json::Value& entries = entriesOf(answer, key);
            if (!entries.isArray() || entries.empty()) return Phase::Done;
            bool fresh = false;
            for (const Json::Value& e : entries)
                if (listed.insert(entryKey(e, files)).second) fresh = true;
            if (!fresh) return Phase::Inconsistent;
            storePage(entries, files);
            offset += static_cast<std::int64_t>(entries.size());
            const std::int64_t total = JsonInt(answer, "count", -1);
            if (total >= 0 && offset >= total) return Phase::Done;
        }
    }

    void storePage(const Json::Value& entries, bool files) {
        DBHelper& db = DBHelper::getInstance();
        std::vector<std::string> refused;
        DownloadRequest request;
        request.refusedNames = &refused;
        request.faccId = job_.deviceId;
        request.localFolder = folder_.localPath;
        for (const Json::Value& e : entries) {
            if (!pc_) logEntry(e, files);
            request.items.push_back(e);
        }
        if (files) {
            db.addDownloadFiles(request);
            ph_.postRefreshEntry(job_.deviceId);
            ph_.startDownloadFile(job_.deviceId);
        } else {
            db.addDownloadFolders(request);
        }
        transfer_detail::TellRefusedDownloadNames(ph_, refused);
    }

    void logEntry(const Json::Value& e, bool file) const {
        if (file)
            WriteLog("DOWNLOAD FILE: parent_dir(%s), file_id(%lld), file_name(%s)", "ProcessHelper",
                     "ProcessHelper::createDownloadFolderMain", localUtf8_.c_str(),
                     static_cast<long long>(JsonInt(e, "file_id", 0)), JsonText(e, "file_name").c_str());
        else
            WriteLog("DOWNLOAD FOLDER: parent_dir(%s), label_id(%lld), label_name(%s)", "ProcessHelper",
                     "ProcessHelper::createDownloadFolderMain", localUtf8_.c_str(),
                     static_cast<long long>(JsonInt(e, "label_id", 0)), JsonText(e, "name").c_str());
    }

    ProcessHelper& ph_;
    const DeviceJob& job_;
    const TransferFolderInfo& folder_;
    const bool pc_;
    const std::string localUtf8_;
};

}  // namespace

void ProcessHelper::createDownloadFolderMain(DeviceJob& job) {
    DBHelper& db = DBHelper::getInstance();
    for (;;) {
        TransferFolderInfo folder;
        if (!db.getNextTransferFolder(job.deviceId, &folder, false)) return;
        WriteLog("DOWNLOAD FOLDER CREATED: %s", "ProcessHelper", "ProcessHelper::createDownloadFolderMain",
                 WideToUtf8(folder.localPath).c_str());
        DownloadFolderListing listing(*this, job, folder);
        Phase p = listing.listWithRetry(false);
        if (p == Phase::Done) {
            if (isTaskObsolete(job.queueId)) return;
            p = listing.listWithRetry(true);
        }
        // Stale: a newer run starts over; failed: the row waits for a wake-up.
        if (p == Phase::Stale || p == Phase::Failed) return;
        if (isTaskObsolete(job.queueId)) return;
        if (p == Phase::Inconsistent) {
            // Listed again it would repeat itself again: the folder's row
            // ends (what was listed is kept) and the user is told.
            WriteLog("DOWNLOAD FOLDER LISTING INCONSISTENT: %s", "ProcessHelper",
                     "ProcessHelper::createDownloadFolderMain", WideToUtf8(folder.localPath).c_str());
            raiseToast(L"设备返回的文件夹列表不一致，文件夹\"" + GetFileName(folder.localPath, kLocalPathSep) +
                           L"\"未能完整下载",
                       true);
        }
        db.deleteTransferFolder(job.deviceId, folder.folderId);
        db.deleteTransferTaskIfDone(job.deviceId, folder.taskId);
    }
}
