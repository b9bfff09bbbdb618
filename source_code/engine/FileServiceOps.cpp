// Delete, move, copy, mount and rename on one device.

#include "engine/FileServiceRoutes.h"
#include "engine/ResultKinds.h"
#include "engine/FileServiceRoutes.h"

#include <chrono>
#include <mutex>

#include "engine/Backup.h"
#include "engine/BackupState.h"
#include "engine/DeviceConnection.h"
#include "engine/FileServiceCommon.h"
#include "engine/FileServiceRecords.h"
#include "engine/FileServiceUi.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

using namespace fileservice;

namespace {

int browseMode() { return DBHelper::getInstance().isLabelMode() ? BROWSE_MODE_LABEL : BROWSE_MODE_FOLDER; }

// Ids joined by "," for a "[...]" list; each id is escaped as a query value.
std::string joinIds(const std::vector<std::wstring>& ids) {
    std::string out;
    for (const std::wstring& id : ids) {
        if (!out.empty()) out += ",";
        out += q(WideToAnsi(id));
    }
    return out;
}

// An id sent as a JSON integer: its decimal text read as a signed 64-bit
// number (so ids past the 32-bit range reach the device unchanged).
Json::Value jsonId(const std::wstring& id) {
    return static_cast<Json::Int64>(std::strtoll(WideToAnsi(id).c_str(), nullptr, 10));
}

}  // namespace

void FileOperations::removeFileMain(RemoveFileJob& job) {
    DeviceAccess access;
    if (getAccess(ph_, job.facc_id, access) != HTTP_RESULT_OK) return;
    Json::Value answer;
    const HttpResult r = sendRenewing(ph_, job.facc_id, access, [&]() -> HttpResult {
        if (IsPcHostedDevice(job.facc_id)) {
            Json::Value params(Json::objectValue);
            params["access_token"] = access.token;
            Json::Value& paths = params["paths"] = Json::Value(Json::arrayValue);
            for (const std::wstring& p : job.file_ids) paths.append(WideToUtf8(p));
            for (const std::wstring& p : job.label_ids) paths.append(WideToUtf8(p));
            if (paths.empty()) return HTTP_RESULT_OK;
            return postEnvelope(ph_, job.queue_id, access, L"deleteFileInBatch", params, answer);
        } else {
            const std::string mode = std::to_string(browseMode());
            const std::string token = q(access.token);
            std::string request;
            if (!job.file_ids.empty()) {
                request = job.permanent
                              ? "deleteFileCompleteInBatch?access_token=" + token + "&file_ids=[" +
                                    joinIds(job.file_ids) + "]"
                              : "deleteFileInBatch?access_token=" + token + "&browse_mode=" + mode +
                                    "&parent_ids=[" + q(WideToAnsi(job.parent)) + "]&file_ids=[" +
                                    joinIds(job.file_ids) + "]&save_sys_label=true";
            } else if (!job.label_ids.empty()) {
                request = job.permanent
                              ? "deleteLabelCompleteInBatch?access_token=" + token + "&browse_mode=" + mode +
                                    "&label_ids=[" + joinIds(job.label_ids) + "]"
                              : "deleteLabelInBatch?access_token=" + token + "&browse_mode=" + mode +
                                    "&del_label_ids=[" + joinIds(job.label_ids) +
                                    "]&current_label_id=" + q(WideToAnsi(job.parent)) +
                                    "&is_parent=true&save_sys_label=true";
            }
            // An empty job sends nothing.
            if (request.empty()) return HTTP_RESULT_OK;
            return ph_.nasGet(job.queue_id, access.host, access.port, Utf8ToWide(request), answer);
        }
    });
    if (r != HTTP_RESULT_OK) showErrorToast(ph_, r);
    ph_.send(kFilesRemoved, new RemoveFileJob(job));
}

void FileOperations::nasFileOrLabelOperationMain(NasOperationJob& job) {
    DeviceAccess access;
    // A device that cannot be reached is said so: the user asked for this.
    if (const HttpResult r = getAccess(ph_, job.facc_id, access); r != HTTP_RESULT_OK) return showErrorToast(ph_, r);
    HttpResult failed = HTTP_RESULT_OK;
    if (IsPcHostedDevice(job.facc_id)) {
        Json::Value answer;
        HttpResult r = sendRenewing(ph_, job.facc_id, access, [&] {
            Json::Value params(Json::objectValue);
            params["access_token"] = access.token;
            Json::Value& paths = params["paths"] = Json::Value(Json::arrayValue);
            for (const auto& [path, isFile] : job.items) paths.append(WideToUtf8(path));
            params["to_path"] = WideToUtf8(job.destination);
            return postEnvelope(ph_, job.queue_id, access, job.is_copy ? L"copyFileInBatch" : L"moveFileInBatch",
                                params, answer);
        });
        if (r != HTTP_RESULT_OK) {
            showErrorToast(ph_, r);
            failed = r;
        }
    } else {
        Json::Value files(Json::arrayValue), labels(Json::arrayValue);
        for (const auto& [id, isFile] : job.items) {
            Json::Value entry(Json::objectValue);
            entry[isFile ? "from_file_id" : "from_label_id"] = jsonId(id);
            entry["flag"] = 0;
            (isFile ? files : labels).append(entry);
        }
        auto send = [&](const char* kind, const Json::Value& list, const char* listKey) {
            Json::Value body(Json::objectValue);
            body["browse_mode"] = browseMode();
            body[listKey] = list;
            body["from_parent_id"] = jsonId(job.source_parent);
            body["to_parent_id"] = jsonId(job.destination);
            Json::Value answer;
            HttpResult r = sendRenewing(ph_, job.facc_id, access, [&] {
                const std::string endpoint =
                    std::string(job.is_copy ? "mount" : "move") + kind + "InBatch?access_token=" + q(access.token);
                return ph_.nasPostJson(job.queue_id, access.host, access.port, Utf8ToWide(endpoint), body, answer);
            });
            if (r != HTTP_RESULT_OK) {
                showErrorToast(ph_, r);
                failed = r;
            }
        };
        if (!labels.empty()) send("Label", labels, "from_labels");
        if (!files.empty()) send("File", files, "from_files");
    }
    if (failed == HTTP_RESULT_OK && !job.done_toast.empty()) ph_.raiseToast(job.done_toast, false);
    // Also after a refusal: part of the items may have gone before it, and
    // the places on screen follow what the device holds now.
    if (job.suppress_result == 0) ph_.send(kCopiedOrMoved, new NasOperationJob(job));
}

void ProcessHelper::renameNasLabelOrFile(const std::wstring& target, const std::wstring& newName, bool isFile) {
    const BrowseLocation location = UiNavigatorGetCurrentLocation();
    auto job = new RenameJob;
    job->facc_id = location.facc_id;
    job->parent = IsPcHostedDevice(location.facc_id) ? location.path : AnsiToWide(location.label_id);
    job->target = target;
    job->is_file = isFile;
    job->new_name = newName;
    job->queue_id = registerTaskQueue(location.facc_id + QueueSuffix::RENAME_NAS_FILE_OR_LABEL,
                                      TASK_RENAME_NAS_FILE_OR_LABEL);
    postFifo(kRenameNasFileOrLabel, job->queue_id, job);
}

int FileOperations::sendRename(const RenameJob& job, DeviceAccess& access, Json::Value& answer) {
    return sendRenewing(ph_, job.facc_id, access, [&] {
        std::string request;
        if (IsPcHostedDevice(job.facc_id)) {
            Json::Value params(Json::objectValue);
            params["access_token"] = access.token;
            params["path"] = WideToUtf8(job.target);
            params["new_name"] = WideToUtf8(job.new_name);
            request = "renameFile?data=" + envelopeParam(access, params);
        } else if (job.is_file) {
            request = "renameFile?access_token=" + q(access.token) + "&parent_id=" + q(WideToAnsi(job.parent)) +
                      "&file_id=" + q(WideToAnsi(job.target)) + "&new_name=" + UrlEncodeComponent(job.new_name);
        } else {
            request = "renameLabel?access_token=" + q(access.token) + "&parent_id=" + q(WideToAnsi(job.parent)) +
                      "&label_id=" + q(WideToAnsi(job.target)) + "&new_name=" + UrlEncodeComponent(job.new_name) +
                      "&force=false";
        }
        return fitsBuffer(request, 4096)
                   ? ph_.nasGet(job.queue_id, access.host, access.port, Utf8ToWide(request), answer)
                   : HTTP_RESULT_NAME_TOO_LONG;
    });
}

namespace {

void logRenameFailure(ProcessHelper& ph, const RenameJob& job, int r, const Json::Value& answer) {
    std::wstring text;
    ph.getNasErrorText(text, r, answer);
    QM_LOG("RENAME FAIL: facc_id(%s), parent_label_id(%s), label_or_file_id(%s), is_file(%s), new_name(%s), "
           "error(%s)",
           job.facc_id.c_str(), WideToUtf8(job.parent).c_str(), WideToUtf8(job.target).c_str(),
           job.is_file ? "true" : "false", WideToUtf8(job.new_name).c_str(), WideToUtf8(text).c_str());
}

// A device's answer that the folder to rename is not there.
bool deviceFolderMissing(int r) {
    return r == 2005 || r == 2009 || r == 2065 || r == 2067 || r == 3002 || r == 3013 || r == 3020;
}

// A device's answer that the new name is taken in the folder: a label or
// folder of that name is there (also one that uploads of the folder's new
// files made under the new name while the rename waited its turn).
bool deviceNameTaken(int r) { return r == 2046 || r == 2059 || r == NAS_CODE_PC_SAME_NAME_EXISTS; }

// A backup folder's rename is asked this many times, this far apart, before
// its files go up under the new name instead.
constexpr int kBackupRenameAttempts = 5;
constexpr auto kBackupRenamePause = std::chrono::milliseconds(500);

}  // namespace

void FileOperations::renameNasLabelOrFileMain(RenameJob& job) {
    if (job.backup_id >= 0) {
        renameBackedUpFolder(job);
        return;
    }
    DeviceAccess access;
    if (getAccess(ph_, job.facc_id, access) != HTTP_RESULT_OK) return;
    Json::Value answer;
    const HttpResult r = sendRename(job, access, answer);
    if (r != HTTP_RESULT_OK) {
        showErrorToast(ph_, r);
        logRenameFailure(ph_, job, r, answer);
    }
    ph_.send(kRenamed, new RenameJob(job));
}

void FileOperations::renameBackedUpFolder(RenameJob& job) {
    HttpResult r = HTTP_RESULT_NO_CHANNEL;
    bool shown = false;  // a refusal worth telling the user
    Json::Value answer;
    for (int attempt = 1; attempt <= kBackupRenameAttempts; ++attempt) {
        // Stopped (the end of the program): the next start's scan finds the
        // folder's files under its new name.
        if (attempt > 1 && !ph_.engine().sleepUnlessStopped(job.queue_id, kBackupRenamePause)) return;
        const backup_detail::FolderLookup found = backup_detail::LookUpRenamedFolder(ph_, job);
        if (found == backup_detail::FolderLookup::NoTask) return;
        if (found == backup_detail::FolderLookup::NotFound) {
            // The device did not name the folder (or could not make it):
            // asked again like a failed request.
            r = HTTP_RESULT_DEVICE_ERROR;
            continue;
        }
        DeviceAccess access;
        r = getAccess(ph_, job.facc_id, access);
        if (r != HTTP_RESULT_OK) continue;
        answer = Json::Value();
        {
            // No sent row of the folder finishes between the device's
            // rename and its rows following it (BackupState::folderFollowLock).
            std::lock_guard<std::mutex> follow(ph_.backup().folderFollowLock());
            r = sendRename(job, access, answer);
            if (r == HTTP_RESULT_OK) backup_detail::FollowRenamedFolder(job, true);
        }
        if (r == HTTP_RESULT_OK) break;
        logRenameFailure(ph_, job, r, answer);
        // The device holds nothing under the old name: there is nothing to
        // rename, and asking again changes nothing.
        if (deviceFolderMissing(r)) break;
        shown = true;
        // Something holds the new name already: neither does asking again
        // (a rename asked five times held up every rename behind it in the
        // device's queue by two seconds).
        if (deviceNameTaken(r)) break;
    }
    if (r != HTTP_RESULT_OK) {
        // The device keeps what it holds under the old name, recorded there;
        // the folder's files go up under the new one.
        if (shown) showErrorToast(ph_, r);
        std::lock_guard<std::mutex> follow(ph_.backup().folderFollowLock());
        backup_detail::FollowRenamedFolder(job, false);
    }
    backup_detail::QueueFilesOfRenamedFolder(ph_, job);
    ph_.send(kRenamed, new RenameJob(job));
}
