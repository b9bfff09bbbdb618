// The two streaming requests of a file transfer: the multipart upload of a
// file range and the ranged download of a device file into an open file.

#include <sys/types.h>
#include "engine/ResultKinds.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "results/DebugOutput.h"
#include "engine/DownloadChecks.h"
#include "engine/ProcessHelper.h"
#include "engine/RangeDownload.h"
#include "store/DBHelper.h"
#include "engine/QueueClient.h"
#include "engine/TransferRecords.h"
#include "net/WinHttpClient.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/SystemInfo.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// The largest piece of the file read at once: straight into the sender's
// buffer, which asks for up to its own size (kStreamSendBuffer of the HTTP
// client).
constexpr std::size_t kBlock = 1024 * 1024;

bool isWebUrl(const std::wstring& url) { return url.rfind(L"http://", 0) == 0 || url.rfind(L"https://", 0) == 0; }

// Produces the multipart body: head, the file range, tail. The file's bytes
// are read straight into the buffer the sender hands over; progress and the
// row's offset are reported after each block went out.
struct UploadBody {
    ProcessHelper* ph;
    int taskId;
    bool pcHosted;
    std::string deviceId;
    std::int64_t fileId;
    std::FILE* file;
    UploadFileRead readFile;  // the file's bytes from its position
    std::int64_t fileSize;
    std::int64_t offset;     // next file position to send
    std::int64_t remaining;  // PC-hosted: bytes still to send
    std::int64_t end;        // hardware: end position
    std::string head, tail;
    std::size_t headSent = 0, tailSent = 0;
    bool blockOut = false;  // a block was handed to the sender
    bool fileDone = false;
    bool abandoned = false;
    bool shortRead = false;
    int readError = 0;  // the disk's error when reading the file failed
    int lastPercent = -1;

    bool moreFile() const { return pcHosted ? remaining > 0 : offset < end; }

    // Reads the next block into `buf`, never past the declared end of the
    // range: a file that grew since its row was sized still sends exactly
    // the length the request announced. The count read; 0 when nothing
    // could be read.
    std::size_t readBlock(char* buf, std::size_t size) {
        const std::int64_t left = pcHosted ? remaining : end - offset;
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
            left, static_cast<std::int64_t>(std::min(size, kBlock))));
        if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
        const std::int64_t got = readFile(file, buf, want);
        if (got <= 0) {
            if (got < 0) readError = errno != 0 ? errno : EIO;
            return 0;
        }
        offset += got;
        if (pcHosted) remaining -= got;
        return static_cast<std::size_t>(got);
    }

    void afterBlock() {
        const std::int64_t whole = pcHosted ? fileSize : end;
        if (whole > 0) {
            int percent = static_cast<int>(offset * 100 / whole);
            if (percent > lastPercent) {
                lastPercent = percent;
                // Stored and told to the transfer list in one step, only
                // while the row is being sent: a row paused meanwhile keeps
                // showing 已暂停 and the offset it had.
                DBHelper::getInstance().setUploadFileOffset(deviceId, fileId, offset, whole);
            }
        }
        if (ph->isFileTaskChanged(taskId, TRANSFER_STATUS_TRANSFERRING, deviceId, fileId, false)) abandoned = true;
    }

    std::int64_t read(char* buf, std::size_t size) {
        if (headSent < head.size()) {
            std::size_t n = std::min(size, head.size() - headSent);
            std::memcpy(buf, head.data() + headSent, n);
            headSent += n;
            return static_cast<std::int64_t>(n);
        }
        if (!fileDone) {
            if (blockOut) {
                // The sender asks for more: the previous block went out.
                blockOut = false;
                afterBlock();
                if (abandoned) return -1;
            }
            if (moreFile()) {
                const std::size_t n = readBlock(buf, size);
                if (n == 0) {
                    shortRead = true;
                    return -1;
                }
                blockOut = true;
                return static_cast<std::int64_t>(n);
            }
            fileDone = true;
        }
        if (tailSent < tail.size()) {
            std::size_t n = std::min(size, tail.size() - tailSent);
            std::memcpy(buf, tail.data() + tailSent, n);
            tailSent += n;
            return static_cast<std::int64_t>(n);
        }
        return 0;
    }
};

std::int64_t uploadReader(void* user, char* buf, std::size_t size) {
    return static_cast<UploadBody*>(user)->read(buf, size);
}

struct DownloadSink {
    ProcessHelper* ph;
    int taskId;
    std::string deviceId;
    std::int64_t fileId;
    std::FILE* file;
    std::int64_t start;
    std::int64_t total;
    std::int64_t listedSize;  // the file's size as listed; -1 when not known
    std::int64_t received = 0;
    int lastPercent = -1;
    bool superseded = false;
    bool writeFailed = false;
    long status = 0;        // the answer's status, known before its first byte
    std::string headers{};  // its header lines, known then too
    int verdict = -1;         // the answer proves its body is file data: 1; it does not: 0
    std::string errorBody{};  // the body of an answer that is not data
    // The start of a whole-file answer (200) or of one that says it is JSON,
    // held back until it is longer than any error answer or complete: a
    // device's error answer cut off on its way must not stay in the file as
    // its first bytes.
    std::string held{};
    bool holding = true;
};

// No device's error answer is longer than this.
constexpr std::size_t kErrorBodyLimit = 65536;

// Decided once, when the answer's status and headers are known: only an
// answer that proves its body is the range asked for reaches the file; an
// error page (whatever its status), a whole file sent to a request that
// resumes, a 200 of another length never does.
bool isFileData(DownloadSink& s) {
    if (s.verdict < 0) s.verdict = AnswerIsFileData(s.status, s.headers, s.start, s.listedSize) ? 1 : 0;
    return s.verdict == 1;
}

// A download without a row (thumbnails, opened files; no device id) is
// superseded as soon as its queue is.
bool rowSuperseded(ProcessHelper* ph, int taskId, const std::string& deviceId, std::int64_t fileId) {
    if (!ph->isTaskObsolete(taskId)) return false;
    return deviceId.empty() ||
           DBHelper::getInstance().getDownloadFileStatus(deviceId, fileId) != TRANSFER_STATUS_TRANSFERRING;
}

bool writeHeld(DownloadSink& s) {
    if (!s.held.empty() && std::fwrite(s.held.data(), 1, s.held.size(), s.file) != s.held.size()) {
        s.writeFailed = true;
        return false;
    }
    s.held.clear();
    return true;
}

bool downloadWriter(void* user, const char* data, std::size_t size) {
    auto* s = static_cast<DownloadSink*>(user);
    if (!isFileData(*s)) {
        if (s->errorBody.size() + size > kErrorBodyLimit) return false;
        s->errorBody.append(data, size);
        return true;
    }
    const std::size_t arrived = size;
    if ((s->status == 200 || AnswerTypeIsJson(s->headers)) && s->holding) {
        if (s->held.size() + size <= kErrorBodyLimit) {
            s->held.append(data, size);
            size = 0;
        } else {
            s->holding = false;
            if (!writeHeld(*s)) return false;
        }
    }
    if (size > 0 && std::fwrite(data, 1, size, s->file) != size) {
        s->writeFailed = true;
        return false;
    }
    if (rowSuperseded(s->ph, s->taskId, s->deviceId, s->fileId)) {
        s->superseded = true;
        return false;
    }
    if (!s->deviceId.empty() && s->total > 0) {
        int percent = static_cast<int>(s->received * 100 / s->total);
        if (percent > s->lastPercent) {
            s->lastPercent = percent;
            DBHelper::getInstance().setDownloadFileOffset(s->deviceId, s->fileId, s->start + s->received, s->total);
        }
    }
    s->received += static_cast<std::int64_t>(arrived);
    return true;
}

}  // namespace

HttpResult ProcessHelper::nasUploadFile(const UploadSend& send, Json::Value& answer) {
    const bool pc = IsPcHostedDevice(send.deviceId);
    const std::int64_t offset = send.offset;
    const std::int64_t span = send.span;
    if (!pc && span < offset) return HTTP_RESULT_OFFSET_PAST_END;
    if (!send.file) return HTTP_RESULT_NO_PERMISSION;
    if (pc && span < 0) return HTTP_RESULT_EMPTY;

    const std::wstring url =
        L"http://" + AnsiToWide(send.host) + L":" + std::to_wstring(send.port) + L"/" + send.endpoint;
    const std::string id = WideToAnsi(CreateUniqueId());
    UploadBody body;
    body.ph = this;
    body.taskId = send.taskId;
    body.pcHosted = pc;
    body.deviceId = send.deviceId;
    body.fileId = send.fileId;
    body.file = send.file;
    body.readFile = transfers_.uploadFileRead();
    body.fileSize = send.fileSize;
    body.offset = offset;
    body.remaining = pc ? span : 0;
    body.end = pc ? 0 : span;
    body.head = "----------------" + id +
                "--------------\r\nContent-Disposition: form-data; name=\"files\"; filename=\"file_name\"\r\n\r\n";
    body.tail = "\r\n----------------" + id + "----------------\r\n\r\n";
    const std::string boundary = "--------------" + id + "--------------";
    const std::int64_t total = static_cast<std::int64_t>(body.head.size() + body.tail.size()) +
                               (pc ? span : span - offset);

    HttpStreamRequest stream;
    stream.reader = &uploadReader;
    stream.readerUser = &body;
    stream.uploadLength = total;
    bool sent = false;
    std::wstring status;
    std::wstring content;
    // On the queue's own client, so that the engine's stop (a restart, the
    // end of the program) cuts an upload in flight as it cuts a download.
    UseQueueClient(engine_, send.taskId, url, [&](WinHttpClient& client) {
        client.setUserAgent(L"Quillmere PC Client");
        client.setExtraHeaders(L"Content-Length: " + std::to_wstring(total) +
                               L"\r\nContent-Type: multipart/form-data; boundary=" + AnsiToWide(boundary) + L"\r\n");
        sent = client.sendStreamRequest(L"POST", stream);
        status = client.getResponseStatusCode();
        content = client.getResponseContent();
    });

    if (body.abandoned ||
        isFileTaskChanged(send.taskId, TRANSFER_STATUS_TRANSFERRING, send.deviceId, send.fileId, false)) {
        // The row was paused, removed or superseded; its owner decides. A
        // request that went out whole and was answered that the file is
        // now complete is told so: the device holds the file whatever was
        // pressed meanwhile.
        Json::Value got;
        if (!body.abandoned && sent && !body.shortRead && body.readError == 0 && status == L"200" &&
            ParseJsonObject(WideToUtf8(content), got) && got.isMember("code") && JsonInt(got, "code", -1) == 0)
            answer = got;
        return HTTP_RESULT_OK;
    }
    if (body.readError != 0) {
        SetLastFileError(body.readError);
        return HTTP_RESULT_LOCAL_READ_ERROR;
    }
    if (!sent || body.shortRead) {
        DebugOutput("upload request err: " + RedactUrl(WideToUtf8(url)) + "\n");
        return HTTP_RESULT_NETWORK_ERROR;
    }
    if (status != L"200") return HTTP_RESULT_NETWORK_ERROR;
    return ParseJsonObject(WideToUtf8(content), answer) ? HTTP_RESULT_OK : HTTP_RESULT_PARSE_ERROR;
}

HttpResult ProcessHelper::nasDownloadRange(const RangeDownload& rq, std::string* errorBody) {
    const int taskId = rq.taskId;
    const std::int64_t start = rq.start;
    const std::int64_t total = rq.total;
    std::FILE* const file = rq.file;
    if (!file) return HTTP_RESULT_NO_PERMISSION;
    const std::wstring target =
        rq.url ? *rq.url : L"http://" + AnsiToWide(rq.host) + L":" + std::to_wstring(rq.port) + L"/" + rq.endpoint;
    if (!isWebUrl(target)) return HTTP_RESULT_NETWORK_ERROR;
    std::wstring range = L"Range: bytes=" + std::to_wstring(start) + L"-";
    if (total != 0) range += std::to_wstring(total);
    range += L"\r\n";

    DownloadSink sink{this, taskId, rq.deviceId, rq.fileId, file, start, total, rq.listedSize};
    HttpStreamRequest stream;
    stream.writer = &downloadWriter;
    stream.writerUser = &sink;
    stream.bodyStatus = &sink.status;
    stream.bodyHeaders = &sink.headers;
    bool ok;
    std::wstring status;
    auto run = [&](WinHttpClient& client) {
        client.setUserAgent(L"Quillmere PC Client");
        client.setExtraHeaders(range);
        ok = client.sendStreamRequest(L"GET", stream);
        status = client.getResponseStatusCode();
    };
    if (rq.privateClient) {
        WinHttpClient client(target);
        PrepareClient(client, target);
        run(client);
    } else {
        UseQueueClient(engine_, taskId, target, run);
    }
    // A short whole-file answer is kept only when it arrived complete.
    if (ok && !sink.held.empty()) writeHeld(sink);
    sink.held.clear();
    std::fflush(file);

    if (errorBody) *errorBody = sink.errorBody;

    // A row that changed meanwhile is given up without an error.
    if (sink.superseded || rowSuperseded(this, taskId, rq.deviceId, rq.fileId)) return HTTP_RESULT_OK;
    if (sink.writeFailed) return HTTP_RESULT_NETWORK_ERROR;
    // The device's error answer (also when it is shorter than the range
    // asked for); its body is in `errorBody`, never in the file.
    if (ok && status == L"404") return HTTP_RESULT_ERROR_BODY;
    const long answer = sink.status != 0 ? sink.status : std::wcstol(status.c_str(), nullptr, 10);
    // Nothing left to send for a range that starts at the end.
    if (ok && answer == 416 && total > 0 && start >= total) return HTTP_RESULT_OK;
    // An answer that is not the bytes asked for (none of it was written),
    // whether or not it arrived whole. One without a body is judged by its
    // status alone.
    if (sink.verdict == 0 || (sink.verdict < 0 && answer != 200 && answer != 206)) {
        DebugOutput("download answer is not the range asked for (" + std::to_string(answer) +
                    "): " + RedactUrl(WideToUtf8(target)) + "\n");
        return ok || sink.verdict == 0 ? HTTP_RESULT_NOT_FILE_DATA : HTTP_RESULT_NETWORK_ERROR;
    }
    if (!ok) return HTTP_RESULT_NETWORK_ERROR;
    if (start + sink.received < total) return HTTP_RESULT_NETWORK_ERROR;
    return HTTP_RESULT_OK;
}
