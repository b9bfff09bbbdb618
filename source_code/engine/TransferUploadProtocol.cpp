// Device upload protocol: the instant check by hash and the data upload, as
// one multipart body (hardware device) or in pieces of at most 20 MiB
// (PC-hosted device, parameters in an encrypted envelope).

#include <sys/types.h>

#include <cstdio>
#include <ctime>

#include "engine/FileServiceCommon.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/TransferShared.h"
#include "store/DBHelper.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/DataEnvelope.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

namespace transfer_detail {

// A name a PC-hosted (Windows) device cannot hold as a file or folder name.
bool IsNameAllowedOnPcDevice(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name) {
        if (c < 0x20 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'/' || c == L'\\' ||
            c == L'|' || c == L'?' || c == L'*')
            return false;
    }
    if (name.back() == L'.' || name.back() == L' ') return false;
    std::wstring base = name.substr(0, name.find(L'.'));
    for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* reserved[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* r : reserved)
        if (base == r) return false;
    if (base.size() == 4 && (base.rfind(L"COM", 0) == 0 || base.rfind(L"LPT", 0) == 0) && base[3] >= L'1' &&
        base[3] <= L'9')
        return false;
    return true;
}

}  // namespace transfer_detail

using namespace transfer_detail;

namespace {

constexpr int kPieceRetries = 3;

struct UploadTarget {
    std::string host;
    int port = 0;
    // The token and the session key it came with (PC-hosted), read together:
    // a renewal never pairs one with the other's successor.
    std::string token;
    std::string sessionKey;
    std::uint64_t generation = 0;
    std::wstring fileName;
    std::wstring filePath;  // device-side path of the file
    std::int64_t createTime = 0;
    std::int64_t modifyTime = 0;
};

// Address, token, names and times shared by both calls; 0 or a result code.
int prepareTarget(ProcessHelper& ph, const DeviceArgJob& job, const UploadFileInfo& row, UploadTarget& t) {
    if (!ph.getDeviceAddress(job.deviceId, t.host, t.port)) return HTTP_RESULT_NO_CHANNEL;
    t.generation = ph.getTokenGeneration(job.deviceId);
    std::string key;
    if (!ph.getDeviceToken(job.deviceId, t.token, key) || t.token.empty()) return HTTP_RESULT_NO_TOKEN;
    t.sessionKey = SessionKeyOf(key);
    const std::wstring& localPath = row.localPath;
    const std::wstring& parentPath = row.parentPath;
    t.fileName = GetFileName(localPath, kLocalPathSep);
    if (Utf16Length(t.fileName) > UPLOAD_NAME_MAX) return HTTP_RESULT_NAME_TOO_LONG;
    std::wstring relative = localPath.size() > parentPath.size() ? localPath.substr(parentPath.size()) : localPath;
    if (relative.empty() || relative[0] != L'/') relative = L"/" + relative;
    if (IsPcHostedDevice(job.deviceId)) {
        // Every component below the destination must be a name the device's
        // file system can hold.
        std::size_t start = 1;
        while (start <= relative.size()) {
            std::size_t end = relative.find(L'/', start);
            if (end == std::wstring::npos) end = relative.size();
            if (!IsNameAllowedOnPcDevice(relative.substr(start, end - start))) return UPLOAD_RESULT_BAD_NAME;
            start = end + 1;
        }
        for (wchar_t& c : relative)
            if (c == L'/') c = L'\\';
        std::wstring path = row.backupId > 0 ? row.parentLabelId + L"\\" + GetFirstPathPart(row.nasPath) + relative
                                             : row.parentLabelId + relative;
        std::size_t pos = 0;
        while ((pos = path.find(L"\\\\", pos)) != std::wstring::npos) path.replace(pos, 2, L"\\");
        t.filePath = path;
    } else {
        t.filePath = row.backupId > 0 ? L"/" + GetFirstPathPart(row.nasPath) + relative : relative;
    }
    t.createTime = GetFileCreateTime(localPath);
    if (t.createTime > static_cast<std::int64_t>(std::time(nullptr))) t.createTime = 0;
    t.modifyTime = GetFileModifyTime(localPath);
    return HTTP_RESULT_OK;
}

// The query of a hardware device's instant check (`offset` < 0) or upload
// of the row's file from `offset`, with the given token (empty: the text
// that is logged).
std::string hardwareQuery(const char* endpoint, const UploadTarget& t, const std::string& token,
                          const UploadFileInfo& row, std::int64_t offset) {
    const int browseMode = DBHelper::getInstance().isLabelMode() ? 0 : 1;
    std::string q = std::string(endpoint) + "?browse_mode=" + std::to_string(browseMode) +
                    "&c_dir=true&access_token=" + token + "&parent_id=" + WideToUtf8(row.parentLabelId) +
                    "&hash=" + row.fileHash;
    if (offset >= 0)
        q += "&offset=" + std::to_string(offset) + "&size=" + std::to_string(row.fileBytes);
    else
        q += "&file_size=" + std::to_string(row.fileBytes);
    q += "&file_name=" + UrlEncodeComponent(t.fileName) + "&file_path=" + UrlEncodeComponent(t.filePath) +
         "&local_create_time=" + std::to_string(t.createTime) + "&local_visited_time=" +
         std::to_string(t.modifyTime) + "&skip=true&req_user_id=" + std::to_string(row.userId);
    return q;
}

// Logs the hardware query without its token.
void logHardwareQuery(const char* endpoint, const char* function, const UploadTarget& t, const UploadFileInfo& row,
                      std::int64_t offset) {
    const std::string logged = hardwareQuery(endpoint, t, "", row, offset);
    WriteLog("UPLOAD_URL: %s:%d/%s", "ProcessHelper", function, t.host.c_str(), t.port, logged.c_str());
}

std::string pcEnvelope(const UploadTarget& t, std::int64_t size, const std::int64_t* offset) {
    Json::Value p(Json::objectValue);
    p["access_token"] = t.token;
    p["path"] = WideToUtf8(t.filePath);
    p["size"] = static_cast<Json::Int64>(size);
    if (offset) p["offset"] = static_cast<Json::Int64>(*offset);
    p["backup"] = 1;
    p["flag"] = 1;
    p["is_pc"] = 1;
    p["create_time"] = static_cast<Json::Int64>(t.createTime);
    const std::string encrypted = DesEncryptToBase64(JsonCompact(p) + "\n", t.sessionKey);
    return MakeDataEnvelope(encrypted);
}

// The row's file is still the version its record describes (a row without
// a recorded version is not checked): asked right before a request that
// names the file by that record.
bool stillRecordedVersion(const UploadFileInfo& row) {
    return row.fileVersion.empty() || ReadLocalFileVersion(row.localPath).matchesRecord(row.fileBytes, row.fileVersion);
}

// The row left `status` (paused or removed by the user): a request of it
// is not sent again.
bool rowLeft(const DeviceArgJob& job, const UploadFileInfo& row, int status) {
    return DBHelper::getInstance().getUploadFileStatus(job.deviceId, row.fileId) != status;
}

// A device answer must carry its "code": an answer without one is not a
// success.
int withDeviceCode(int result, const Json::Value& reply) {
    if (result != HTTP_RESULT_OK) return result;
    if (!reply.isObject() || !reply.isMember("code")) return HTTP_RESULT_PARSE_ERROR;
    std::int64_t code = JsonInt(reply, "code", 0);
    if (code == 0) return HTTP_RESULT_OK;
    if (code < INT32_MIN || code > INT32_MAX) return NAS_CODE_UNKNOWN;
    return normalizeNasCode(static_cast<int>(code));
}

}  // namespace

int ProcessHelper::uploadFileByHash(const DeviceArgJob& job, const UploadFileInfo& row, Json::Value& reply) {
    // A refused token is renewed and the check sent once more.
    for (bool renewed = false;; renewed = true) {
        UploadTarget t;
        int r = prepareTarget(*this, job, row, t);
        if (r != HTTP_RESULT_OK) return r;
        if (!stillRecordedVersion(row)) return UPLOAD_RESULT_FILE_CHANGED;
        std::string query;
        if (!IsPcHostedDevice(job.deviceId)) {
            query = hardwareQuery("uploadFileByHashForPC3", t, t.token, row, -1);
            logHardwareQuery("uploadFileByHashForPC3", "ProcessHelper::uploadFileByHash", t, row, -1);
        } else {
            query = "uploadFilePreCheck?data=" + pcEnvelope(t, row.fileBytes, nullptr);
        }
        reply = Json::Value();
        r = withDeviceCode(nasGet(job.queueId, t.host, t.port, AnsiToWide(query), reply, true), reply);
        if (renewed || !IsTokenRefusal(r, reply) || !renewDeviceToken(job.deviceId, t.generation)) return r;
        // Paused or removed while the token was renewed: not asked again.
        if (rowLeft(job, row, TRANSFER_STATUS_CHECKING)) return r;
    }
}

namespace {

// One upload call: the row, its open file and the target, with the token
// renewal that each request may use once.
struct UploadCall {
    ProcessHelper& ph;
    const DeviceArgJob& job;
    const UploadFileInfo& row;
    std::FILE* file;
    UploadTarget t;
    bool renewed = false;

    // The request of `query` with the row's bytes from `offset` (`span`: the
    // end of the bytes on a hardware device, their count on a PC-hosted one).
    UploadSend sendOf(const std::string& query, std::int64_t offset, std::int64_t span) const {
        UploadSend send;
        send.taskId = job.queueId;
        send.deviceId = job.deviceId;
        send.host = t.host;
        send.port = t.port;
        send.endpoint = AnsiToWide(query);
        send.fileId = row.fileId;
        send.file = file;
        send.fileSize = row.fileBytes;
        send.offset = offset;
        send.span = span;
        return send;
    }

    // After a refused token: renews it and targets the call again; false
    // when the refusal stands.
    bool renewAndRetarget(int result, const Json::Value& answer) {
        if (renewed || !IsTokenRefusal(result, answer) || !ph.renewDeviceToken(job.deviceId, t.generation))
            return false;
        // Paused or removed while the token was renewed: not sent again.
        if (rowLeft(job, row, TRANSFER_STATUS_TRANSFERRING)) return false;
        renewed = true;
        return prepareTarget(ph, job, row, t) == HTTP_RESULT_OK;
    }

    // Hardware device: the file from `offset` to its end as one body.
    int sendWhole(std::int64_t offset, Json::Value& reply) {
        for (;;) {
            if (!stillRecordedVersion(row)) return UPLOAD_RESULT_FILE_CHANGED;
            const std::string query = hardwareQuery("uploadFileForPC3", t, t.token, row, offset);
            logHardwareQuery("uploadFileForPC3", "ProcessHelper::uploadFile", t, row, offset);
            reply = Json::Value();
            const int r = withDeviceCode(ph.nasUploadFile(sendOf(query, offset, row.fileBytes), reply), reply);
            if (renewAndRetarget(r, reply) && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0) continue;
            return r;
        }
    }

    // PC-hosted device: pieces of at most 20 MiB from `offset`, each where
    // the device asks for the next one. With `staleEnd` >= 0 the device
    // keeps bytes of another version under the path: the first piece goes
    // at 0, and the device must take it as the file's new start (it names
    // that piece's end as the next offset). Its answer is told from a
    // refusal, which names the end of the kept bytes, by the piece's
    // length: never `staleEnd`.
    int sendPieces(std::int64_t offset, std::int64_t staleEnd, Json::Value& reply) {
        const std::int64_t size = row.fileBytes;
        int failures = 0;
        int stalls = 0;
        bool starting = staleEnd >= 0;
        if (starting) offset = 0;
        for (;;) {
            std::int64_t piece = std::min<std::int64_t>(size - offset, PC_UPLOAD_PIECE_SIZE);
            if (starting && piece == staleEnd && piece > 0) piece = staleEnd / 2;
            const std::string query = "uploadFile?data=" + pcEnvelope(t, size, &offset);
            // The piece that completes the file makes it whole on the device:
            // it goes only as the version the row recorded.
            if (offset + piece == size && !stillRecordedVersion(row)) return UPLOAD_RESULT_FILE_CHANGED;
            if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return HTTP_RESULT_NO_PERMISSION;
            Json::Value answer;
            const int r = ph.nasUploadFile(sendOf(query, offset, piece), answer);
            if (r != HTTP_RESULT_OK) {
                if (r == HTTP_RESULT_LOCAL_READ_ERROR || ++failures > kPieceRetries) return r;
                // Paused or removed meanwhile: the piece is not sent again.
                if (rowLeft(job, row, TRANSFER_STATUS_TRANSFERRING)) return r;
                continue;
            }
            // The device says the file is complete: so it is, whatever the
            // user pressed while the last piece was on its way.
            if (answer.isObject() && answer.isMember("code") && JsonInt(answer, "code", -1) == 0) {
                if (starting) DBHelper::getInstance().setUploadResendWhole(job.deviceId, row.fileId, false);
                reply = answer;
                return HTTP_RESULT_OK;
            }
            if (ph.isFileTaskChanged(job.queueId, TRANSFER_STATUS_TRANSFERRING, job.deviceId, row.fileId, false))
                return HTTP_RESULT_OK;  // paused or removed meanwhile: the worker leaves the row
            if (!answer.isObject() || !answer.isMember("code")) {
                reply = answer;
                return HTTP_RESULT_PARSE_ERROR;
            }
            const std::int64_t code = JsonInt(answer, "code", -1);
            if (renewAndRetarget(HTTP_RESULT_OK, answer)) continue;
            if (code != NAS_CODE_PC_CONTINUE_AT_OFFSET) {
                reply = answer;
                return withDeviceCode(HTTP_RESULT_OK, answer);
            }
            if (starting) {
                // Taken as the new start: the device keeps only this file's
                // bytes from now on, and the row may resume from its offset.
                if (!answer.isMember("offset") || JsonInt(answer, "offset", -1) != piece) {
                    reply = answer;
                    return UPLOAD_RESULT_START_REFUSED;
                }
                // (A mark that stays only makes a later pass start anew.)
                starting = false;
                DBHelper::getInstance().setUploadResendWhole(job.deviceId, row.fileId, false);
            }
            std::int64_t next = offset;
            if (answer.isMember("offset")) next = JsonInt(answer, "offset", offset);
            if (next < 0 || next > size) {
                reply = answer;
                return HTTP_RESULT_OFFSET_PAST_END;
            }
            if (next <= offset) {
                // No progress: bounded like a transport failure.
                if (++stalls > kPieceRetries) {
                    reply = answer;
                    return HTTP_RESULT_NETWORK_ERROR;
                }
            } else {
                stalls = 0;
                failures = 0;
                renewed = false;
            }
            offset = next;
        }
    }
};

}  // namespace

int ProcessHelper::uploadFile(const DeviceArgJob& job, const UploadFileInfo& row, std::int64_t offset,
                              Json::Value& reply, std::int64_t staleEnd) {
    UploadTarget t;
    const int r = prepareTarget(*this, job, row, t);
    if (r != HTTP_RESULT_OK) return r;
    if (offset < 0 || offset > row.fileBytes) return HTTP_RESULT_OFFSET_PAST_END;
    OwnedFile file = openRegularFile(row.localPath);
    if (!file) return HTTP_RESULT_NO_PERMISSION;
    UploadCall call{*this, job, row, file.get(), t};
    return IsPcHostedDevice(job.deviceId) ? call.sendPieces(offset, staleEnd, reply) : call.sendWhole(offset, reply);
}

int ProcessHelper::removeUploadTarget(const DeviceArgJob& job, const UploadFileInfo& row, Json::Value& reply) {
    UploadTarget t;
    const int r = prepareTarget(*this, job, row, t);
    if (r != HTTP_RESULT_OK) return r;
    fileservice::DeviceAccess access;
    const HttpResult got = fileservice::getAccess(*this, job.deviceId, access);
    if (got != HTTP_RESULT_OK) return got;
    return fileservice::sendRenewing(*this, job.deviceId, access, [&]() -> HttpResult {
        Json::Value params(Json::objectValue);
        params["access_token"] = access.token;
        params["paths"] = Json::Value(Json::arrayValue);
        params["paths"].append(WideToUtf8(t.filePath));
        reply = Json::Value();
        return withDeviceCode(fileservice::postEnvelope(*this, job.queueId, access, L"deleteFileInBatch", params, reply),
                              reply);
    });
}
