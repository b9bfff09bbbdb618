// Asking a device which version of a file it holds now, before a download
// joins bytes to a partial of an earlier attempt.

#include "engine/DownloadSource.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <system_error>

#include "engine/DownloadChecks.h"
#include "engine/FileServiceCommon.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "store/DBHelper.h"
#include "quillmerecommon/DeviceKind.h"
#include "quillmerecommon/TextConvert.h"

namespace transfer_detail {

namespace {

// Entries of one page of a folder's listing asked for at a time.
constexpr std::int64_t kSourcePage = 300;

// Device codes that say the file (or the folder it was in) is not there.
bool isNotFoundCode(std::int64_t code) { return code == 2009 || code == 3013 || code == 3020 || code == 2065; }

// What an answer to a question about the file says, before its content is
// read: none when it is an answer about the file, else the result to give.
// (A device's code comes back as the result, or inside a success when the
// queue has newer work pending, when a failed request also reads as a
// success: the answer's own code decides.) An answer naming no such file
// gives HTTP_RESULT_OK with `gone` set; a device's refusal gives
// HTTP_RESULT_ERROR_BODY with the answer in `reply`.
std::optional<HttpResult> judgeAnswer(HttpResult r, const Json::Value& answer, bool& gone, Json::Value& reply) {
    gone = false;
    if (!JsonMember(answer, "code").isNumeric()) {
        reply = answer;
        return r != HTTP_RESULT_OK ? r : HTTP_RESULT_NETWORK_ERROR;
    }
    const std::int64_t code = JsonInt(answer, "code", -1);
    if (isNotFoundCode(code)) {
        gone = true;
        return HTTP_RESULT_OK;
    }
    if (code != 0) {
        reply = answer;
        return HTTP_RESULT_ERROR_BODY;
    }
    if (r != HTTP_RESULT_OK) return r;
    return std::nullopt;
}

std::int64_t numberOr(const Json::Value& item, const char* key) {
    const Json::Value& v = JsonMember(item, key);
    return v.isNumeric() ? JsonInt(item, key, -1) : -1;
}

HttpResult askHardware(ProcessHelper& ph, int queueId, const std::string& deviceId, const DownloadFileInfo& row,
                       std::optional<DownloadSource>& now, Json::Value& reply) {
    fileservice::DeviceAccess access;
    if (const HttpResult r = fileservice::getAccess(ph, deviceId, access); r != HTTP_RESULT_OK) return r;
    Json::Value answer;
    const HttpResult r = fileservice::sendRenewing(ph, deviceId, access, [&] {
        const std::string request =
            "getFileDetails?access_token=" + fileservice::q(access.token) + "&file_id=" + fileservice::q(row.nasFileId);
        if (!fileservice::fitsBuffer(request, 2048)) return HTTP_RESULT_NAME_TOO_LONG;
        answer = Json::Value();
        return ph.nasGet(queueId, access.host, access.port, Utf8ToWide(request), answer, true);
    });
    bool gone = false;
    if (const std::optional<HttpResult> judged = judgeAnswer(r, answer, gone, reply)) return *judged;
    const Json::Value& file = JsonMember(answer, "file");
    // An answer about another file says nothing of this one.
    if (!file.isObject() ||
        (JsonMember(file, "file_id").isNumeric() && std::to_string(JsonInt(file, "file_id", -1)) != row.nasFileId))
        return HTTP_RESULT_PARSE_ERROR;
    now = DownloadSourceOf(file, false);
    return HTTP_RESULT_OK;
}

// The row's file in the listing of its folder, read page by page until it
// turns up, a page is empty, the listing's total is reached or a page
// brings nothing new (a device that ignores the offset).
HttpResult askPc(ProcessHelper& ph, int queueId, const std::string& deviceId, const DownloadFileInfo& row,
                 std::optional<DownloadSource>& now, Json::Value& reply) {
    PathListRequest rq;
    rq.faccId = deviceId;
    rq.path = fileservice::pcParentPath(row.nasFilePath);
    rq.limit = kSourcePage;
    rq.sortType = SORT_TYPE_NAME;
    if (rq.path.empty()) return HTTP_RESULT_OK;  // no folder: no such file
    std::set<std::string> listed;
    for (;;) {
        Json::Value answer;
        const HttpResult r = ph.queryWinNasFiles(queueId, rq, answer);
        bool gone = false;
        if (const std::optional<HttpResult> judged = judgeAnswer(r, answer, gone, reply)) return *judged;
        const Json::Value& entries = JsonMember(answer, "data");
        if (!entries.isArray() || entries.empty()) return HTTP_RESULT_OK;
        bool fresh = false;
        for (const Json::Value& e : entries) {
            const std::string path = JsonText(e, "path");
            if (DecodeDevicePath(path) == row.nasFilePath) {
                now = DownloadSourceOf(e, true);
                return HTTP_RESULT_OK;
            }
            if (listed.insert(path).second) fresh = true;
        }
        if (!fresh) return HTTP_RESULT_OK;
        rq.offset += static_cast<std::int64_t>(entries.size());
        const std::int64_t total = JsonInt(answer, "count", -1);
        if (total >= 0 && rq.offset >= total) return HTTP_RESULT_OK;
    }
}

// The row takes the version the device names now and starts from its first
// byte; the transfer list is shown the version's size.
void takeSource(const std::string& deviceId, DownloadFileInfo& row, const DownloadSource& now, bool pc,
                const std::wstring& tmp) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(WideToUtf8(tmp)), ec);
    row.transferOffset = 0;
    DownloadFileInfo next = row;
    if (now.size >= 0) next.fileBytes = now.size;
    next.fileHash = pc ? std::string() : now.hash;
    next.nasModifyTimestamp = now.modifyTime;
    DBHelper& db = DBHelper::getInstance();
    if (!db.setDownloadFileSource(deviceId, row.fileId, next.fileHash, next.fileBytes, next.nasModifyTimestamp))
        return;
    row = next;
    db.setDownloadFileOffset(deviceId, row.fileId, 0, row.fileBytes);
}

}  // namespace

std::int64_t PartialSize(const std::wstring& tmp) {
    struct stat st {};
    if (::lstat(WideToUtf8(tmp).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<int> ConfirmPartial(ProcessHelper& ph, int queueId, const std::string& deviceId, DownloadFileInfo& row,
                                  const std::wstring& tmp, Json::Value& reply) {
    const bool pc = IsPcHostedDevice(deviceId);
    std::optional<DownloadSource> now;
    const HttpResult r = AskDownloadSource(ph, queueId, deviceId, row, now, reply);
    // Not reached (or a token to renew): the partial waits for an attempt
    // that can ask.
    if (r != HTTP_RESULT_OK && ((r != HTTP_RESULT_ERROR_BODY && r != HTTP_RESULT_PARSE_ERROR) ||
                                IsTokenRefusal(HTTP_RESULT_OK, reply)))
        return r;
    if (!now) {
        // Gone from the device, or it answers nothing that confirms the
        // partial: nothing is resumed; the fetch from the first byte gets
        // the device's own answer.
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(WideToUtf8(tmp)), ec);
        row.transferOffset = 0;
        reply = Json::Value();
        return std::nullopt;
    }
    const SourceMatch match = CompareDownloadSource(row, *now, pc);
    if (match == SourceMatch::Same) return std::nullopt;
    // A hardware device that names no hash now: the row's own hash still
    // proves the joined bytes before the file is named.
    if (match == SourceMatch::Unconfirmed && !pc && !row.fileHash.empty()) return std::nullopt;
    takeSource(deviceId, row, *now, pc, tmp);
    if (match == SourceMatch::Changed && !pc) return HTTP_RESULT_SOURCE_CHANGED;
    return std::nullopt;
}

AfterFailure RecheckSource(ProcessHelper& ph, int queueId, const std::string& deviceId, DownloadFileInfo& row,
                           const std::wstring& tmp) {
    const bool pc = IsPcHostedDevice(deviceId);
    std::optional<DownloadSource> now;
    Json::Value reply;
    if (AskDownloadSource(ph, queueId, deviceId, row, now, reply) != HTTP_RESULT_OK || !now ||
        CompareDownloadSource(row, *now, pc) != SourceMatch::Changed)
        return AfterFailure::Keep;
    takeSource(deviceId, row, *now, pc, tmp);
    return pc ? AfterFailure::Refetch : AfterFailure::Changed;
}

DownloadSource DownloadSourceOf(const Json::Value& item, bool pc) {
    DownloadSource s;
    s.size = numberOr(item, pc ? "size" : "file_size");
    const std::int64_t time = numberOr(item, pc ? "modify_time" : "updated_time");
    s.modifyTime = time > 0 ? time : -1;
    if (!pc) s.hash = JsonText(item, "hash");
    return s;
}

SourceMatch CompareDownloadSource(const DownloadFileInfo& row, const DownloadSource& now, bool pc) {
    if (now.size >= 0 && now.size != row.fileBytes) return SourceMatch::Changed;
    if (!pc && !row.fileHash.empty() && !now.hash.empty())
        return SameHexDigest(row.fileHash, now.hash) ? SourceMatch::Same : SourceMatch::Changed;
    if (row.nasModifyTimestamp >= 0 && now.modifyTime >= 0 && row.nasModifyTimestamp != now.modifyTime)
        return SourceMatch::Changed;
    return now.size >= 0 && row.nasModifyTimestamp >= 0 && now.modifyTime >= 0 ? SourceMatch::Same
                                                                                : SourceMatch::Unconfirmed;
}

HttpResult AskDownloadSource(ProcessHelper& ph, int queueId, const std::string& deviceId,
                             const DownloadFileInfo& row, std::optional<DownloadSource>& now, Json::Value& reply) {
    now.reset();
    return IsPcHostedDevice(deviceId) ? askPc(ph, queueId, deviceId, row, now, reply)
                                      : askHardware(ph, queueId, deviceId, row, now, reply);
}

}  // namespace transfer_detail
