// Thumbnails of device files, the local file cache, details of labels and
// files, direct download links, tree-node failures, system label types and
// the last file error text.

#include "engine/FileServiceJobs.h"
#include "engine/ResultKinds.h"

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "engine/DeviceConnection.h"
#include "engine/DownloadChecks.h"
#include "engine/FileServiceCommon.h"
#include "engine/FileServiceLocal.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "engine/RangeDownload.h"
#include "store/DBHelper.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

using namespace fileservice;

namespace {

// The download request of a device file (thumbnail or content).
std::string downloadRequest(const DeviceAccess& access, const std::string& deviceId, const std::wstring& id,
                            bool thumbnail) {
    // A PC-hosted device gets the token and path inside the encrypted envelope on the one
    // "downloadFile" endpoint, with "thumbnail" set to 1 for a thumbnail. Other devices get them
    // as escaped query values on two separate endpoints.
    if (IsPcHostedDevice(deviceId)) {
        Json::Value params(Json::objectValue);
        params["access_token"] = access.token;
        params["path"] = WideToUtf8(id);
        if (thumbnail) params["thumbnail"] = 1;
        return "downloadFile?data=" + envelopeParam(access, params);
    }
    // The id goes as UTF-8 text for a thumbnail and through WideToAnsi for content; both are then
    // escaped by q.
    return std::string(thumbnail ? "downloadThumbnail" : "downloadFile") + "?access_token=" + q(access.token) +
           "&file_id=" + q(thumbnail ? WideToUtf8(id) : WideToAnsi(id));
}

// A download whose answer (kept apart as not data, or written to the file)
// holds nothing but the device refusing the token gives that code (so the
// request can renew it), else `result`.
HttpResult refusalIn(std::FILE* file, const std::string& answer, HttpResult result) {
    // A refusal answer is short. If all 4096 bytes fill, the file is taken as data and `result`
    // stands.
    char head[4096];
    // An update stream needs a flush or a reposition between writing and reading. This one also
    // puts the download's buffered bytes in the file before it is read back from offset 0.
    std::fflush(file);
    std::rewind(file);
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    Json::Value reply;
    // An empty file means nothing was written as data, so the answer kept apart is examined
    // instead.
    const std::string text = n == 0 ? answer : std::string(head, n);
    if (n == sizeof head || !ParseJsonObject(text, reply) || !reply.isMember("err_msg"))
        return result;
    const std::int64_t code = JsonInt(reply, "code", 0);
    // Only a code that IsTokenRefusal accepts replaces `result`, so sendRenewing can renew the
    // token. Any other error answer leaves `result` as it was.
    return IsTokenRefusal(static_cast<int>(code), Json::Value()) ? static_cast<HttpResult>(code) : result;
}

// Downloads a device file (of `listedSize` bytes, -1: not known) or its
// thumbnail into `file` from its start, renewing a refused token once.
HttpResult downloadRenewing(ProcessHelper& ph, int taskId, const std::string& deviceId, DeviceAccess& access,
                            const std::wstring& id, bool thumbnail, std::FILE* file, std::int64_t listedSize) {
    // Each run, the first and the one after a renewal, starts from an empty file. The bytes of a
    // refused attempt therefore never sit before the real content.
    return sendRenewing(ph, deviceId, access, [&] {
        std::rewind(file);
        // A file that cannot be cut back gives HTTP_RESULT_NO_PERMISSION, and nothing is sent.
        if (::ftruncate(::fileno(file), 0) != 0) return HTTP_RESULT_NO_PERMISSION;
        // The request is built inside the lambda so that the second run uses the token that
        // sendRenewing wrote back into `access`.
        const std::string request = downloadRequest(access, deviceId, id, thumbnail);
        std::string answer;
        RangeDownload fetch;
        fetch.taskId = taskId;
        fetch.host = access.host;
        fetch.port = access.port;
        fetch.endpoint = Utf8ToWide(request);
        fetch.listedSize = listedSize;
        fetch.file = file;
        // A reply that is not taken as data lands in `answer`, which refusalIn examines when the
        // file stayed empty.
        const HttpResult r = ph.nasDownloadRange(fetch, &answer);
        return refusalIn(file, answer, r);
    });
}

}  // namespace

// If access cannot be had, or the task is obsolete, all remaining ids are dropped. A failure tied
// to one id only skips that id.
void NasFileReads::downloadNasFileThumbnailMain(ThumbnailRequest& rq) {
    const char* fn = "NasFileReads::downloadNasFileThumbnailMain";
    for (const std::wstring& id : rq.file_ids) {
        if (ph_.isTaskObsolete(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL)) return;
        DeviceAccess access;
        // Access is fetched again for each id, so each request starts from the device's current
        // address and token.
        if (getAccess(ph_, rq.facc_id, access) != HTTP_RESULT_OK) return;
        std::wstring path;
        if (!thumbnailPathFor(rq.facc_id, id, path)) continue;
        const std::string local = WideToUtf8(path);
        // A thumbnail already on disk is reported without a request.
        if (FileExists(path)) {
            ph_.send(kFileThumbnail, new ThumbnailResult{rq.facc_id, id, path});
            continue;
        }
        // The download goes to "<path>.tmp" and is renamed only after the checks. A partial file
        // or an error answer never appears at the thumbnail path.
        const std::string tmp = local + ".tmp";
        std::FILE* file = std::fopen(tmp.c_str(), "wb+");
        if (!file) {
            WriteLog("NAS THUMBNAIL DOWNLOAD SAVE EXCEPTION: facc_id(%s), file_id(%s), local_path(%s)", __FILE__, fn,
                     rq.facc_id.c_str(), WideToUtf8(id).c_str(), local.c_str());
            continue;
        }
        // -1: the thumbnail's size is not known, so no length check is asked for.
        HttpResult r =
            downloadRenewing(ph_, TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, rq.facc_id, access, id, true, file, -1);
        // Once the task is obsolete, a successful download is neither checked nor reported, and
        // the remaining ids are dropped.
        if (ph_.isTaskObsolete(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL) && r == HTTP_RESULT_OK) {
            std::fclose(file);
            return;
        }
        // A device error answer sent as data is no thumbnail.
        if (std::fclose(file) != 0 && r == HTTP_RESULT_OK) r = HTTP_RESULT_NO_PERMISSION;
        // The stream is already closed here, so FileHoldsErrorAnswer reads the file by its name.
        if (r == HTTP_RESULT_OK && FileHoldsErrorAnswer(tmp)) r = HTTP_RESULT_ERROR_BODY;
        if (r != HTTP_RESULT_OK) {
            std::remove(tmp.c_str());
            WriteLog("NAS THUMBNAIL DOWNLOAD EXCEPTION: facc_id(%s), file_id(%s)", __FILE__, fn, rq.facc_id.c_str(),
                     WideToUtf8(id).c_str());
            continue;
        }
        // No result is sent when the rename fails.
        if (std::rename(tmp.c_str(), local.c_str()) != 0) continue;
        ph_.send(kFileThumbnail, new ThumbnailResult{rq.facc_id, id, path});
        WriteLog("NAS THUMBNAIL DOWNLOAD END: facc_id(%s), file_id(%s)", __FILE__, fn, rq.facc_id.c_str(),
                 WideToUtf8(id).c_str());
    }
}

void NasFileReads::browseNormalNasFileMain(OpenFileJob& job) {
    const char* fn = "NasFileReads::browseNormalNasFileMain";
    const std::string idText = WideToUtf8(job.file_id);
    WriteLog("BROWSE NORMAL NAS FILE START: facc_id(%s), file_id(%s)", __FILE__, fn, job.facc_id.c_str(),
             idText.c_str());
    DeviceAccess access;
    if (getAccess(ph_, job.facc_id, access) != HTTP_RESULT_OK) return;
    std::wstring path;
    bool cached = false;
    // The job is answered with kCachedFileReady when cachePathFor reports a copy already there.
    // Otherwise the copy is downloaded to `path`.
    if (!cachePathFor(job.file_name, job.file.fileHash, path, cached)) {
        WriteLog("BROWSE NORMAL NAS FILE SAVE EXCEPTION: facc_id(%s), file_id(%s), local_path(%s)", __FILE__, fn,
                 job.facc_id.c_str(), idText.c_str(), WideToUtf8(job.file_name).c_str());
        return;
    }
    const std::string local = WideToUtf8(path);
    if (cached) {
        WriteLog("BROWSE NORMAL NAS FILE EXISTS: facc_id(%s), file_id(%s), local_path(%s)", __FILE__, fn,
                 job.facc_id.c_str(), idText.c_str(), local.c_str());
        ph_.send(kCachedFileReady, new OpenFileJob(job));
        return;
    }
    const std::string tmp = local + ".tmp";
    std::FILE* file = std::fopen(tmp.c_str(), "wb+");
    if (!file) {
        WriteLog("BROWSE NORMAL NAS FILE SAVE EXCEPTION: facc_id(%s), file_id(%s), local_path(%s)", __FILE__, fn,
                 job.facc_id.c_str(), idText.c_str(), local.c_str());
        return;
    }
    HttpResult r;
    // A size of 0 may as well be a listing without one.
    const std::int64_t listedSize = job.file.fileBytes > 0 ? job.file.fileBytes : -1;
    // A cloud drive link is fetched from a whole third-party URL, with no device token and so no
    // renewal. Any other download goes to the device through downloadRenewing.
    if (job.use_cloud_drive_link) {
        RangeDownload fetch;
        fetch.taskId = TASK_BROWSE_NORMAL_NAS_FILE;
        fetch.url = Utf8ToWide(ph_.getThirdPartyDownloadUrl(TASK_BROWSE_NORMAL_NAS_FILE, job.facc_id, job.file));
        fetch.listedSize = listedSize;
        fetch.file = file;
        r = ph_.nasDownloadRange(fetch);
    } else {
        r = downloadRenewing(ph_, TASK_BROWSE_NORMAL_NAS_FILE, job.facc_id, access, job.file_id, false, file,
                             listedSize);
    }
    // A failed close may have lost buffered bytes, so a download reported as good is counted as
    // failed.
    if (std::fclose(file) != 0 && r == HTTP_RESULT_OK) r = HTTP_RESULT_NO_PERMISSION;
    // A device error answer sent as data is not the file (unless the file
    // itself is such a text: its MD5 tells); with the file's MD5 known,
    // nothing else is either.
    if (r == HTTP_RESULT_OK && !ph_.isTaskObsolete(TASK_BROWSE_NORMAL_NAS_FILE)) {
        // With a known fileHash, only an MD5 match passes: a device error text the same length as
        // the file still fails. With no fileHash, only the error-answer shape is tested. Both
        // checks are skipped once the task is obsolete.
        if (!job.file.fileHash.empty() ? !SameHexDigest(GetFileMd5(tmp), job.file.fileHash)
                                       : FileHoldsErrorAnswer(tmp))
            r = HTTP_RESULT_NOT_FILE_DATA;
    }
    if (r != HTTP_RESULT_OK) {
        WriteLog("BROWSE NORMAL NAS FILE EXCEPTION: facc_id(%s), file_id(%s)", __FILE__, fn, job.facc_id.c_str(),
                 idText.c_str());
        std::remove(tmp.c_str());
        return;
    }
    // An obsolete task neither renames nor reports the download.
    if (ph_.isTaskObsolete(TASK_BROWSE_NORMAL_NAS_FILE)) return;
    // The rename replaces an older copy in one step: a failure keeps it.
    if (std::rename(tmp.c_str(), local.c_str()) != 0) {
        // The older copy at `local` stays as it was, and the temporary file goes.
        std::remove(tmp.c_str());
        return;
    }
    WriteLog("BROWSE NORMAL NAS FILE END: facc_id(%s), file_id(%s)", __FILE__, fn, job.facc_id.c_str(),
             idText.c_str());
    ph_.send(kCachedFileReady, new OpenFileJob(job));
}

// A file id is sent as file_id to getFileDetails, a label id as label_id to getFolderDetails.
// Either way, a failure sends nothing to the window.
void NasFileReads::getDetailsMain(DetailsRequest& rq) {
    DeviceAccess access;
    if (getAccess(ph_, rq.facc_id, access) != HTTP_RESULT_OK) return;
    Json::Value answer;
    const HttpResult r = sendRenewing(ph_, rq.facc_id, access, [&] {
        const std::string request =
            rq.is_file ? "getFileDetails?access_token=" + q(access.token) + "&file_id=" + q(WideToAnsi(rq.id))
                       : "getFolderDetails?access_token=" + q(access.token) + "&label_id=" + q(WideToAnsi(rq.id));
        // fitsBuffer needs size < 2048, so a request of 2048 bytes or more gives
        // HTTP_RESULT_NAME_TOO_LONG and is never sent.
        if (!fitsBuffer(request, 2048)) return HTTP_RESULT_NAME_TOO_LONG;
        return ph_.nasGet(TASK_GET_DETAILS, access.host, access.port, Utf8ToWide(request), answer, true);
    });
    if (r != HTTP_RESULT_OK) return;
    ph_.send(kDetailsRead, new DetailsResult{answer, rq.window, rq.is_file});
}

std::string ProcessHelper::getNasFileDownloadUrl(const std::string& deviceId, const std::wstring& fileIdOrPath) {
    DeviceAccess access;
    if (getAccess(*this, deviceId, access) != HTTP_RESULT_OK) return std::string();
    return "http://" + access.host + ":" + std::to_string(access.port) + "/" +
           downloadRequest(access, deviceId, fileIdOrPath, false);
}

std::wstring ProcessHelper::getLastFileErrorText() {
    const int32_t code = GetLastFileError();
    // A code of 0 means no error and gives empty text.
    if (code == 0) return std::wstring();
    // The system's text of the code (its own "unknown error" text for a code
    // it does not know), without a trailing line break.
    std::wstring message = GetLastFileErrorText();
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
    // For code 2 and system text T, the result is L"(WINDOWS[2]:T)".
    return L"(WINDOWS[" + std::to_wstring(code) + L"]:" + message + L")";
}
