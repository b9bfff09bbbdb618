// Download worker: each waiting download row is fetched with a ranged GET
// into "<target>.tmp" (resuming after what that file holds), checked, and
// given a free name beside the target.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <openssl/evp.h>

#include "results/DebugOutput.h"
#include "engine/DownloadChecks.h"
#include "engine/DownloadSource.h"
#include "engine/DownloadTempFile.h"
#include "engine/ProcessHelper.h"
#include "engine/RangeDownload.h"
#include "engine/TransferRecords.h"
#include "engine/TransferShared.h"
#include "store/DBHelper.h"
#include "quillmerecommon/DownloadTemp.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/DataEnvelope.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

namespace transfer_detail {

bool IsSafeLocalName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c == 0) return false;
    return true;
}

namespace {

// The n-th name the free-name rule tries for `target`: the target itself,
// then "<stem>1<ext>", "<stem>2<ext>" ...
std::wstring LocalNameCandidate(const std::wstring& target, long n) {
    if (n == 0) return target;
    const std::wstring name = GetFileName(target, kLocalPathSep);
    const std::size_t dot = name.rfind(L'.');
    const bool hasExt = dot != std::wstring::npos;
    const std::wstring stem = hasExt ? target.substr(0, target.size() - (name.size() - dot)) : target;
    const std::wstring ext = hasExt ? name.substr(dot) : std::wstring();
    return stem + std::to_wstring(n) + ext;
}

}  // namespace

std::wstring FreeLocalName(const std::wstring& target) {
    std::wstring candidate = target;
    for (long n = 1; FileExists(candidate); ++n) candidate = LocalNameCandidate(target, n);
    return candidate;
}

std::wstring LinkedDownloadName(const std::wstring& target) {
    struct stat tmp {};
    if (::lstat(DownloadTempPath(WideToUtf8(target)).c_str(), &tmp) != 0 || !S_ISREG(tmp.st_mode) || tmp.st_nlink < 2)
        return std::wstring();
    // The names are taken in order, so the first missing one ends the search.
    for (long n = 0; n < 100000; ++n) {
        const std::wstring candidate = LocalNameCandidate(target, n);
        struct stat st {};
        if (::lstat(WideToUtf8(candidate).c_str(), &st) != 0) break;
        if (st.st_dev == tmp.st_dev && st.st_ino == tmp.st_ino) return candidate;
    }
    return std::wstring();
}

void DropLinkedDownloadTemp(const std::wstring& target) {
    const std::string tmp = DownloadTempPath(WideToUtf8(target));
    struct stat st {};
    if (::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) ::unlink(tmp.c_str());
}

}  // namespace transfer_detail

using namespace transfer_detail;

namespace {

using Clock = std::chrono::steady_clock;

long long msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

std::string fileMd5(const std::wstring& path) {
    OwnedFile f = openRegularFile(path);
    if (!f) return std::string();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    std::vector<unsigned char> block(65536);
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), f.get())) > 0) EVP_DigestUpdate(ctx, block.data(), n);
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, d, &len);
    EVP_MD_CTX_free(ctx);
    std::string out = HexDigest(d, len);
    return out;
}

// What is known of a row before anything is fetched: HTTP_RESULT_OK when the
// file is there already, a failure for a name that cannot be kept, none when
// the download goes ahead (the row's folder then exists).
std::optional<int> checkBeforeFetch(const DownloadFileInfo& row) {
    // The row's name must stay one name inside its folder.
    if (!IsSafeLocalName(GetFileName(row.localPath, kLocalPathSep))) return HTTP_RESULT_NO_PERMISSION;
    // A name the file system cannot hold fails before anything is fetched.
    if (WideToUtf8(GetFileName(row.localPath, kLocalPathSep)).size() > NAME_MAX) return HTTP_RESULT_NAME_TOO_LONG;
    const std::wstring parent = GetParentPath(row.localPath, kLocalPathSep);
    if (!parent.empty() && !FolderExists(parent)) CreateFolderPath(parent);

    // An existing file counts as this download only when it is provably the
    // same content; anything else is kept and the download gets a free name.
    if (FileExists(row.localPath) && regularFileSize(row.localPath) == row.fileBytes && !row.fileHash.empty() &&
        SameHexDigest(fileMd5(row.localPath), row.fileHash))
        return HTTP_RESULT_OK;

    // An earlier run gave the finished file its name and ended before the
    // row was marked: the bytes are there already.
    if (!LinkedDownloadName(row.localPath).empty()) return HTTP_RESULT_OK;
    return std::nullopt;
}

// Opens the row's temporary file and sets the row's offset to what it holds
// (nothing, when it holds more than the file). HTTP_RESULT_OK, or why not.
int openForResume(DownloadTempFile& file, const std::wstring& tmp, bool check, DownloadFileInfo& row) {
    if (!file.open(tmp, check)) return errno == ENAMETOOLONG ? HTTP_RESULT_NAME_TOO_LONG : HTTP_RESULT_NO_PERMISSION;
    row.transferOffset = std::max<std::int64_t>(file.size(), 0);
    if (row.transferOffset > row.fileBytes) {
        // More than the file holds: what is there cannot be a prefix of it.
        if (!file.truncate(0)) return HTTP_RESULT_NO_PERMISSION;
        row.transferOffset = 0;
    }
    // Each attempt hashes what the earlier ones left, then what it appends.
    if (!file.restartHash(row.transferOffset)) return HTTP_RESULT_NO_PERMISSION;
    return HTTP_RESULT_OK;
}

// Judges the answer of a ranged fetch `r` that appended to `file` from
// `start`: the file is closed and the result returned, or none when the
// fetch delivered data and the file stays open for the final check.
std::optional<int> judgeFetch(DownloadTempFile& file, int r, const std::string& answerBody, std::int64_t start,
               const DownloadFileInfo& row, bool check, Json::Value& errorReply) {
    // The last gathered bytes reach the file before anything is judged. A
    // full disk keeps what was written: the next attempt resumes after it.
    file.flush();
    if (file.diskFull()) {
        file.close();
        return HTTP_RESULT_DISK_FULL;
    }
    // An answer that was not data (an error page, a 404, a device error
    // answer, another part or length of the file) never reached the file; a
    // device error answer names the failure.
    if (r == HTTP_RESULT_ERROR_BODY || r == HTTP_RESULT_NOT_FILE_DATA ||
        (r == HTTP_RESULT_NETWORK_ERROR && !answerBody.empty())) {
        file.close();
        Json::Value reply;
        if (r == HTTP_RESULT_ERROR_BODY ? ParseJsonObject(answerBody, reply) : IsErrorAnswer(answerBody, reply)) {
            errorReply = reply;
            return HTTP_RESULT_ERROR_BODY;
        }
        // A 404 that is a web page, not the device's answer.
        return r == HTTP_RESULT_ERROR_BODY ? HTTP_RESULT_NOT_FILE_DATA : r;
    }
    // A device error answer that came as data (also one that reached the
    // expected size) is cut off again.
    if (r == HTTP_RESULT_NETWORK_ERROR || r == HTTP_RESULT_OK) {
        std::int64_t end = file.size();
        if (end < 0) end = start;
        Json::Value reply;
        bool isError = false;
        if (end > start && end - start <= 32768) {
            const std::string tail = file.readAt(start, static_cast<std::size_t>(end - start));
            isError = IsErrorAnswer(tail, reply);
            // A whole small file that merely looks like an answer is kept
            // when it matches the device's hash.
            if (isError && r == HTTP_RESULT_OK && check && end == row.fileBytes &&
                SameHexDigest(file.md5Hex(), row.fileHash))
                isError = false;
        }
        if (isError) {
            errorReply = reply;
            const bool cut = file.truncate(start);
            file.close();
            if (!cut) return HTTP_RESULT_NO_PERMISSION;
            return r == HTTP_RESULT_NETWORK_ERROR ? HTTP_RESULT_NETWORK_ERROR : HTTP_RESULT_ERROR_BODY;
        }
    }
    if (r != HTTP_RESULT_OK) {
        file.close();
        return r;
    }
    return std::nullopt;
}

// A row that failed before its first byte leaves no file behind: an empty
// ".tmp" is no point to resume from (one with bytes is kept for that).
void dropEmptyDownloadTemp(const std::wstring& target) {
    const std::string tmp = DownloadTempPath(WideToUtf8(target));
    struct stat st {};
    if (::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1)
        ::unlink(tmp.c_str());
}

// The finished file gets its name as a second link: a file that appeared
// under that name meanwhile is never replaced, and ".tmp" goes only once
// the row is marked finished, so a run ended in between finds both names
// on one file instead of fetching it again under a new name.
int nameFinishedFile(const std::wstring& tmp, const std::wstring& localPath) {
    for (int tries = 0;; ++tries) {
        const std::wstring target = FreeLocalName(localPath);
        if (FolderExists(target)) return HTTP_RESULT_NO_PERMISSION;
        if (::link(WideToUtf8(tmp).c_str(), WideToUtf8(target).c_str()) == 0) break;
        if (errno == EEXIST && tries < 100) continue;
        if (errno == ENAMETOOLONG) return HTTP_RESULT_NAME_TOO_LONG;
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
            return HTTP_RESULT_NO_PERMISSION;
        // A file system without hard links: the plain rename.
        if (::rename(WideToUtf8(tmp).c_str(), WideToUtf8(target).c_str()) != 0) return HTTP_RESULT_NO_PERMISSION;
        break;
    }
    return HTTP_RESULT_OK;
}

}  // namespace

int ProcessHelper::downloadFile(int queueId, const std::string& deviceId, DownloadFileInfo& row,
                                Json::Value& errorReply) {
    const Clock::time_point t0 = Clock::now();
    std::string host;
    int port = 0;
    if (!getDeviceAddress(deviceId, host, port)) return HTTP_RESULT_NO_CHANNEL;
    std::string token, key;
    if (!getDeviceToken(deviceId, token, key) || token.empty()) return HTTP_RESULT_NO_TOKEN;
    const Clock::time_point t1 = Clock::now();

    if (const std::optional<int> known = checkBeforeFetch(row)) return *known;

    const bool pc = IsPcHostedDevice(deviceId);
    const std::wstring tmp = DownloadTempPath(row.localPath);
    // A PC-hosted file replaced by another version is fetched again whole,
    // once in an attempt.
    for (bool refetched = false;; refetched = true) {
        const Clock::time_point t2 = Clock::now();
        // A partial is resumed only while the device still names the version
        // of the file it was received from.
        if (PartialSize(tmp) > 0)
            if (const std::optional<int> stop = ConfirmPartial(*this, queueId, deviceId, row, tmp, errorReply))
                return *stop;
        // With the device's hash known, the file's MD5 is kept while it is
        // written, so the check before the rename reads nothing again.
        const bool check = !row.fileHash.empty();
        DownloadTempFile file;
        if (const int opened = openForResume(file, tmp, check, row); opened != HTTP_RESULT_OK) return opened;
        const std::int64_t start = row.transferOffset;
        const Clock::time_point t3 = Clock::now();

        // After a failure a replaced file would cause, the device is asked
        // whether it holds another version now: the result to end with, or
        // none to fetch that version at once.
        const auto afterFailure = [&](int failure) -> std::optional<int> {
            if (refetched) return failure;
            switch (RecheckSource(*this, queueId, deviceId, row, tmp)) {
            case AfterFailure::Keep: return failure;
            case AfterFailure::Changed: return HTTP_RESULT_SOURCE_CHANGED;
            case AfterFailure::Refetch: return std::nullopt;
            }
            return failure;
        };

        RangeDownload fetch;
        fetch.taskId = queueId;
        fetch.host = host;
        fetch.port = port;
        fetch.deviceId = deviceId;
        fetch.fileId = row.fileId;
        fetch.start = start;
        fetch.total = row.fileBytes;
        fetch.listedSize = row.fileBytes;
        fetch.file = file.stream();
        if (pc) {
            Json::Value p;
            p["access_token"] = token;
            p["path"] = WideToUtf8(row.nasFilePath);
            const std::string encrypted = DesEncryptToBase64(JsonCompact(p) + "\n", SessionKeyOf(key));
            fetch.endpoint = AnsiToWide("downloadFile?data=" + MakeDataEnvelope(encrypted));
        } else if (row.isExistsInThirty) {
            fetch.url = Utf8ToWide(getThirdPartyDownloadUrl(queueId, deviceId, row));
        } else {
            fetch.endpoint = AnsiToWide("downloadFile?access_token=" + token + "&file_id=" + row.nasFileId);
        }
        std::string answerBody;
        // A partial that holds the whole file needs no more bytes (a range
        // from its end would be refused); it is checked and named.
        int r = start > 0 && start == row.fileBytes ? HTTP_RESULT_OK : nasDownloadRange(fetch, &answerBody);
        const Clock::time_point t4 = Clock::now();
        if (const std::optional<int> judged = judgeFetch(file, r, answerBody, start, row, check, errorReply)) {
            if (*judged != HTTP_RESULT_NOT_FILE_DATA && *judged != HTTP_RESULT_NETWORK_ERROR &&
                *judged != HTTP_RESULT_BAD_STATUS)
                return *judged;
            if (const std::optional<int> end = afterFailure(*judged)) return *end;
            continue;
        }

        if (isTaskObsolete(queueId) && DBHelper::getInstance().getDownloadFileStatus(deviceId, row.fileId) !=
                                           TRANSFER_STATUS_TRANSFERRING) {
            file.close();
            return HTTP_RESULT_OK;  // paused or removed meanwhile; the temporary file stays
        }
        const std::int64_t have = file.size();
        const bool matches = !check || (have == row.fileBytes && SameHexDigest(file.md5Hex(), row.fileHash));
        const Clock::time_point t5 = Clock::now();
        const bool written = file.close();
        if (!written && file.diskFull()) return HTTP_RESULT_DISK_FULL;
        if (!written) return HTTP_RESULT_NETWORK_ERROR;
        if (have != row.fileBytes || !matches) {
            // Not the device's file: start over on the next attempt (or at
            // once when the device replaced it).
            if (!matches) {
                std::error_code ec;
                std::filesystem::remove(std::filesystem::path(WideToUtf8(tmp)), ec);
            }
            if (const std::optional<int> end = afterFailure(HTTP_RESULT_NETWORK_ERROR)) return *end;
            continue;
        }
        // Bytes joined to a partial without a hash to prove them: the
        // device must still name the version they were asked of, or the
        // file may have been replaced while they came.
        if (pc && start > 0) {
            if (const std::optional<int> stop = ConfirmPartial(*this, queueId, deviceId, row, tmp, errorReply))
                return *stop;
            if (PartialSize(tmp) == 0) continue;  // it was: the new version is fetched whole
        }
        if (const int named = nameFinishedFile(tmp, row.localPath); named != HTTP_RESULT_OK) return named;
        const Clock::time_point t6 = Clock::now();
        // Where a download's time went: the device's address and token, the
        // checks before the fetch, opening the temporary file (and its hash),
        // the request up to its last byte, the hash catching up and the
        // compare, the close and the name.
        DebugOutput("download file " + std::to_string(row.fileId) + " timings (ms): lookups " +
                    std::to_string(msBetween(t0, t1)) + ", checks " + std::to_string(msBetween(t1, t2)) + ", open " +
                    std::to_string(msBetween(t2, t3)) + ", fetch " + std::to_string(msBetween(t3, t4)) +
                    ", digest " + std::to_string(msBetween(t4, t5)) + ", close and name " +
                    std::to_string(msBetween(t5, t6)) + "\n");
        return HTTP_RESULT_OK;
    }
}

void ProcessHelper::downloadFileMain(DeviceJob& job) {
    DBHelper& db = DBHelper::getInstance();
    for (;;) {
        std::vector<DownloadFileInfo> rows;
        db.getWaitingDownloadFiles(job.deviceId, &rows);
        if (rows.empty()) return;
        bool progressed = false;
        for (DownloadFileInfo& row : rows) {
            if (transfers_.stopMarker().downloadsStoppedFor(job.deviceId)) return;
            if (isTaskObsolete(job.queueId)) {
                const int s = db.getDownloadFileStatus(job.deviceId, row.fileId);
                if (s != TRANSFER_STATUS_WAITING_DOWNLOAD && s != TRANSFER_STATUS_TRANSFERRING) continue;
            }
            db.setDownloadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_TRANSFERRING, std::string());
            if (db.getDownloadFileStatus(job.deviceId, row.fileId) != TRANSFER_STATUS_TRANSFERRING) continue;
            progressed = true;
            Json::Value reply;
            std::uint64_t generation = getTokenGeneration(job.deviceId);
            int r = downloadFile(job.queueId, job.deviceId, row, reply);
            if (db.getDownloadFileStatus(job.deviceId, row.fileId) != TRANSFER_STATUS_TRANSFERRING) continue;
            // A refused token is renewed and the row fetched once more, from
            // where it stopped; a second refusal fails it with the device's
            // text. A pause meanwhile is left as it is.
            if (r != HTTP_RESULT_OK && IsTokenRefusal(r, reply) && renewDeviceToken(job.deviceId, generation)) {
                if (db.getDownloadFileStatus(job.deviceId, row.fileId) != TRANSFER_STATUS_TRANSFERRING) continue;
                reply = Json::Value();
                r = downloadFile(job.queueId, job.deviceId, row, reply);
                if (db.getDownloadFileStatus(job.deviceId, row.fileId) != TRANSFER_STATUS_TRANSFERRING) continue;
            }
            if (r == HTTP_RESULT_OK) {
                db.setDownloadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FINISHED, std::string());
                DropLinkedDownloadTemp(row.localPath);
            } else {
                // A token refused again is shown with the device's own words,
                // whatever the transport made of the answer.
                const bool refused = IsTokenRefusal(JsonInt(reply, "code", 0), Json::Value());
                std::wstring text;
                getNasErrorText(text, refused ? HTTP_RESULT_DEVICE_ERROR : r, reply);
                dropEmptyDownloadTemp(row.localPath);
                db.setDownloadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED, WideToUtf8(text));
            }
        }
        if (!progressed) return;
    }
}
