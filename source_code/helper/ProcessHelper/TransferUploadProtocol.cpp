// Device upload protocol: the instant check by hash and the data upload, as
// one multipart body (hardware device) or in pieces of at most 20 MiB
// (PC-hosted device, parameters in an encrypted envelope).

#include <sys/types.h>

#include <cstdio>
#include <ctime>

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/TransferRecords.h"
#include "helper/ProcessHelper/TransferShared.h"
#include "helper/dbhelper/DBHelper.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/DataEnvelope.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

namespace transfer_detail {

// A name a PC-hosted (Windows) device cannot hold as a file or folder name.
bool IsNameAllowedOnPcDevice(const std::wstring& name) {
    // Refuses the empty name and the two dot names outright.
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name) {
        // Refuses control characters below 0x20 and the nine separator and wildcard characters.
        if (c < 0x20 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'/' || c == L'\\' ||
            c == L'|' || c == L'?' || c == L'*')
            return false;
    }
    if (name.back() == L'.' || name.back() == L' ') return false;
    // The base is the text before the first dot, upper-cased. So "con.txt" gives "CON" and is
    // refused, and "com1.log" gives "COM1" and is refused. "COM0" passes because the digit must be
    // 1 to 9, and "CONSOLE" passes because the whole base must match.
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

// Bounds both the transport failures and the no-progress answers in the piece loop.
constexpr int kPieceRetries = 3;

struct UploadTarget {
    std::string host;
    int port = 0;
    // The token and the session key it came with (PC-hosted), read together:
    // a renewal never pairs one with the other's successor.
    std::string token;
    std::string sessionKey;
    // Read before the token, and handed to renewDeviceToken when the device refuses that token.
    std::uint64_t generation = 0;
    std::wstring fileName;
    std::wstring filePath;  // device-side path of the file
    std::int64_t createTime = 0;
    std::int64_t modifyTime = 0;
};

// Address, token, names and times shared by both calls; 0 or a result code.
int prepareTarget(ProcessHelper& ph, const DeviceArgJob& job, const std::wstring& localPath,
                  const std::wstring& parentPath, const std::wstring& destination, int backupId,
                  const std::wstring& devicePath, UploadTarget& t) {
    if (!ph.getDeviceAddress(job.deviceId, t.host, t.port)) return HTTP_RESULT_NO_CHANNEL;
    t.generation = ph.getTokenGeneration(job.deviceId);
    std::string key;
    if (!ph.getDeviceToken(job.deviceId, t.token, key) || t.token.empty()) return HTTP_RESULT_NO_TOKEN;
    t.sessionKey = SessionKeyOf(key);
    t.fileName = GetFileName(localPath, kLocalPathSep);
    if (Utf16Length(t.fileName) > UPLOAD_NAME_MAX) return HTTP_RESULT_NAME_TOO_LONG;
    // Drops the parent prefix and forces a leading "/". For local "/home/u/docs/a/b.txt" and
    // parent "/home/u/docs", this gives "/a/b.txt". When the local path is no longer than the
    // parent, the whole local path is used.
    std::wstring relative = localPath.size() > parentPath.size() ? localPath.substr(parentPath.size()) : localPath;
    if (relative.empty() || relative[0] != L'/') relative = L"/" + relative;
    const bool pc = IsPcHostedDevice(job.deviceId);
    if (pc) {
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
        // For a backup (backupId > 0), the first part of devicePath sits between the destination
        // and the relative path. Because pos is not advanced after a replace, any run of
        // backslashes collapses to one. So "D:\share\" plus "\a\b.txt" gives "D:\share\a\b.txt".
        std::wstring path = backupId > 0 ? destination + L"\\" + GetFirstPathPart(devicePath) + relative
                                         : destination + relative;
        std::size_t pos = 0;
        while ((pos = path.find(L"\\\\", pos)) != std::wstring::npos) path.replace(pos, 2, L"\\");
        t.filePath = path;
    } else {
        t.filePath = backupId > 0 ? L"/" + GetFirstPathPart(devicePath) + relative : relative;
    }
    t.createTime = GetFileCreateTime(localPath);
    // A creation time later than now is sent as 0.
    if (t.createTime > static_cast<std::int64_t>(std::time(nullptr))) t.createTime = 0;
    t.modifyTime = GetFileModifyTime(localPath);
    return HTTP_RESULT_OK;
}

// The token is a separate argument so that a copy of the query can be built with an empty token
// for the log. browse_mode is 0 in label mode and 1 otherwise. The data upload sends offset and
// size; the hash check sends file_size. Only the file name and the path are URL-encoded.
std::string hardwareQuery(const char* endpoint, bool withOffset, const UploadTarget& t, const std::string& token,
                          const std::wstring& destination, const std::string& hash, std::int64_t offset,
                          std::int64_t size, std::int64_t userId) {
    const int browseMode = DBHelper::getInstance().isLabelMode() ? 0 : 1;
    std::string q = std::string(endpoint) + "?browse_mode=" + std::to_string(browseMode) +
                    "&c_dir=true&access_token=" + token + "&parent_id=" + WideToUtf8(destination) +
                    "&hash=" + hash;
    if (withOffset)
        q += "&offset=" + std::to_string(offset) + "&size=" + std::to_string(size);
    else
        q += "&file_size=" + std::to_string(size);
    q += "&file_name=" + UrlEncodeComponent(t.fileName) + "&file_path=" + UrlEncodeComponent(t.filePath) +
         "&local_create_time=" + std::to_string(t.createTime) +
         "&local_visited_time=" + std::to_string(t.modifyTime) + "&skip=true&req_user_id=" + std::to_string(userId);
    return q;
}

// offset is null for the pre-check. The JSON is written compact with a trailing newline,
// DES-encrypted with the session key into base64, then wrapped as a data envelope.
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

// A device answer must carry its "code": an answer without one is not a
// success.
int withDeviceCode(int result, const Json::Value& reply) {
    // A transport failure passes through as it is. Code 0 is success. A code outside the int32
    // range becomes NAS_CODE_UNKNOWN, and any other code is normalized.
    if (result != HTTP_RESULT_OK) return result;
    if (!reply.isObject() || !reply.isMember("code")) return HTTP_RESULT_PARSE_ERROR;
    std::int64_t code = JsonInt(reply, "code", 0);
    if (code == 0) return HTTP_RESULT_OK;
    if (code < INT32_MIN || code > INT32_MAX) return NAS_CODE_UNKNOWN;
    return normalizeNasCode(static_cast<int>(code));
}

}  // namespace

int ProcessHelper::uploadFileByHash(std::int64_t userId, int queueId, const DeviceArgJob& job,
                                    const std::wstring& localPath, const std::wstring& parentPath,
                                    const std::wstring& destination, const std::string& hash, std::int64_t size,
                                    int backupId, const std::wstring& devicePath, Json::Value& reply) {
    // A refused token is renewed and the check sent once more.
    for (bool renewed = false;; renewed = true) {
        // The target is rebuilt on each pass, so the second pass uses the renewed token. There are
        // at most two requests: the second pass returns whatever its answer is.
        UploadTarget t;
        int r = prepareTarget(*this, job, localPath, parentPath, destination, backupId, devicePath, t);
        if (r != HTTP_RESULT_OK) return r;
        std::string query;
        if (!IsPcHostedDevice(job.deviceId)) {
            query = hardwareQuery("uploadFileByHashForPC3", false, t, t.token, destination, hash, 0, size, userId);
            // Built with an empty token only for the log line, so the token is not written to the
            // log.
            const std::string logged =
                hardwareQuery("uploadFileByHashForPC3", false, t, "", destination, hash, 0, size, userId);
            WriteLog("UPLOAD_URL: %s:%d/%s", "ProcessHelper", "ProcessHelper::uploadFileByHash", t.host.c_str(),
                     t.port, logged.c_str());
        } else {
            query = "uploadFilePreCheck?data=" + pcEnvelope(t, size, nullptr);
        }
        // Cleared before each request so that an answer to the refused first attempt does not
        // remain in reply.
        reply = Json::Value();
        r = withDeviceCode(nasGet(queueId, t.host, t.port, AnsiToWide(query), reply, true), reply);
        if (renewed || !IsTokenRefusal(r, reply) || !renewDeviceToken(job.deviceId, t.generation)) return r;
    }
}

int ProcessHelper::uploadFile(std::int64_t userId, int queueId, const DeviceArgJob& job, std::int64_t fileId,
                              const std::wstring& localPath, const std::wstring& parentPath,
                              const std::wstring& destination, const std::string& hash, std::int64_t offset,
                              std::int64_t size, int backupId, const std::wstring& devicePath, Json::Value& reply) {
    UploadTarget t;
    int r = prepareTarget(*this, job, localPath, parentPath, destination, backupId, devicePath, t);
    if (r != HTTP_RESULT_OK) return r;
    // An offset equal to size is allowed.
    if (offset < 0 || offset > size) return HTTP_RESULT_OFFSET_PAST_END;
    OwnedFile file = openRegularFile(localPath);
    // Any failure to open the path as a regular file, including a missing file or a pipe, is
    // reported as HTTP_RESULT_NO_PERMISSION.
    if (!file) return HTTP_RESULT_NO_PERMISSION;

    // Each request whose token the device refuses is sent once more after a
    // renewal (for the PC-hosted pieces: once per piece).
    bool renewed = false;
    // Renews at most once while renewed is set, then rebuilds t with the new token. It returns
    // true only when that rebuild succeeds. The piece loop resets renewed after progress.
    auto renewAndRetarget = [&](int result, const Json::Value& answer) {
        if (renewed || !IsTokenRefusal(result, answer) || !renewDeviceToken(job.deviceId, t.generation)) return false;
        renewed = true;
        return prepareTarget(*this, job, localPath, parentPath, destination, backupId, devicePath, t) ==
               HTTP_RESULT_OK;
    };

    // A hardware device gets the rest of the file from offset in one call.
    if (!IsPcHostedDevice(job.deviceId)) {
        for (;;) {
            const std::string query =
                hardwareQuery("uploadFileForPC3", true, t, t.token, destination, hash, offset, size, userId);
            const std::string logged =
                hardwareQuery("uploadFileForPC3", true, t, "", destination, hash, offset, size, userId);
            WriteLog("UPLOAD_URL: %s:%d/%s", "ProcessHelper", "ProcessHelper::uploadFile", t.host.c_str(), t.port,
                     logged.c_str());
            reply = Json::Value();
            r = withDeviceCode(nasUploadFile(queueId, t.host, t.port, AnsiToWide(query), fileId, offset, size,
                                             file.get(), size, reply, job.deviceId),
                               reply);
            // The refused call may have read from the file, so a retry is made only when the seek
            // back to offset succeeds.
            if (renewAndRetarget(r, reply) && fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) == 0) continue;
            return r;
        }
    }

    // failures counts transport errors and stalls counts continue answers that made no progress.
    // Both are reset only when the offset moves forward.
    int failures = 0;
    int stalls = 0;
    for (;;) {
        // The last piece is whatever remains. For example, with size 50, offset 45 and a piece
        // size of 20 (MiB), the piece is 5.
        const std::int64_t piece = std::min<std::int64_t>(size - offset, PC_UPLOAD_PIECE_SIZE);
        const std::string query = "uploadFile?data=" + pcEnvelope(t, size, &offset);
        // The seek is repeated on every pass because a retry or a device-chosen offset can move
        // the read position.
        if (fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
            return HTTP_RESULT_NO_PERMISSION;
        }
        Json::Value answer;
        r = nasUploadFile(queueId, t.host, t.port, AnsiToWide(query), fileId, offset, piece, file.get(), size, answer,
                          job.deviceId);
        if (r != HTTP_RESULT_OK) {
            // A local read error ends the upload at once. Other transport errors retry the same
            // offset, and the fourth consecutive one is returned.
            if (r == HTTP_RESULT_LOCAL_READ_ERROR || ++failures > kPieceRetries) {
                return r;
            }
            continue;
        }
        // Checked after every piece the device accepted.
        if (isFileTaskChanged(queueId, TRANSFER_STATUS_TRANSFERRING, job.deviceId, fileId, false)) {
            return HTTP_RESULT_OK;  // paused or removed meanwhile: the worker leaves the row
        }
        if (!answer.isObject() || !answer.isMember("code")) {
            reply = answer;
            return HTTP_RESULT_PARSE_ERROR;
        }
        const std::int64_t code = JsonInt(answer, "code", -1);
        if (code == 0) {
            reply = answer;
            return HTTP_RESULT_OK;
        }
        // A token refusal inside the answer retries the same offset with the renewed token.
        if (renewAndRetarget(HTTP_RESULT_OK, answer)) continue;
        if (code == NAS_CODE_PC_CONTINUE_AT_OFFSET) {
            std::int64_t next = offset;
            // A missing "offset" keeps the current one, which counts as a stall. For example,
            // offset 0 answered with 20 MiB is progress and resets the counters.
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
                // Lets the next piece renew the token once again.
                renewed = false;
            }
            offset = next;
            continue;
        }
        reply = answer;
        // Any other nonzero code is normalized by withDeviceCode.
        return withDeviceCode(HTTP_RESULT_OK, answer);
    }
}
