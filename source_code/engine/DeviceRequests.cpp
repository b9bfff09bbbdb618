// JSON requests to a device, and fetching a URL into a file or as text.

#include <cstdio>
#include <cwchar>

#include "results/DebugOutput.h"
#include "engine/DownloadChecks.h"
#include "engine/ProcessHelper.h"
#include "engine/QueueClient.h"
#include "net/WinHttpClient.h"
#include "platform/win/AppData.h"
#include "quillmerecommon/TextConvert.h"

namespace {

std::wstring deviceUrl(const std::string& host, int port, const std::wstring& endpoint) {
    return L"http://" + AnsiToWide(host) + L":" + std::to_wstring(port) + L"/" + endpoint;
}

// Parses the device answer and turns its "code" into the result. Every
// success answer of a device carries status 200: an answer with another
// status is a failure whatever its body claims (a gateway's page, a body
// that says "code" 0 beside a 500 or a 206), and its status is what the
// user is told. A refused token stays that, so that it is renewed.
HttpResult deviceResult(const std::wstring& statusText, const std::wstring& content, Json::Value& answer) {
    // A status text that is not a number parses to 0, so it counts as not 200.
    const long status = std::wcstol(statusText.c_str(), nullptr, 10);
    if (status != 200) {
        Json::Value body;
        // The token refusal is read from the body of the non-200 answer. Its "code" becomes the
        // result and the body becomes the answer.
        if (ParseJsonObject(WideToUtf8(content), body) && IsTokenRefusal(HTTP_RESULT_OK, body)) {
            answer = body;
            return static_cast<int>(JsonInt(body, "code", 0));
        }
        // Any other failed status replaces the answer with an object holding only the status, e.g.
        // {"http_status": 502}.
        answer = Json::Value(Json::objectValue);
        answer["http_status"] = static_cast<Json::Int64>(status);
        return HTTP_RESULT_BAD_STATUS;
    }
    if (!ParseJsonObject(WideToUtf8(content), answer)) return HTTP_RESULT_PARSE_ERROR;
    std::int64_t code = JsonInt(answer, "code", 0);
    // A missing "code" defaults to 0, so a parsed answer without one counts as success.
    if (code == 0) return HTTP_RESULT_OK;
    // The range check comes before the narrowing cast, so a huge code cannot wrap into a
    // valid-looking one.
    if (code < INT32_MIN || code > INT32_MAX) return NAS_CODE_UNKNOWN;
    return normalizeNasCode(static_cast<int>(code));
}

// Shared between the writer callback and downloadUrlToFile. The client fills status through
// bodyStatus, and written counts only bytes fwrite accepted.
struct FileSink {
    std::FILE* file;
    std::int64_t written = 0;
    long status = 0;  // the answer's status, known before its first byte
};

// Only a successful answer is the file (the request asks for the whole file
// as a range, so 206 is one); an error page is never written.
bool isFileStatus(long status) { return status == 200 || status == 206; }

// Returning false stops the transfer. This happens for a non-file status, before any byte reaches
// the file, and on a short write.
bool writeToFile(void* user, const char* data, std::size_t size) {
    auto* sink = static_cast<FileSink*>(user);
    if (!isFileStatus(sink->status)) return false;
    if (size == 0) return true;
    if (std::fwrite(data, 1, size, sink->file) != size) return false;
    sink->written += static_cast<std::int64_t>(size);
    return true;
}

}  // namespace

// With privateClient the request runs on its own client instead of a queued one. Only the queued
// path turns the result of an obsolete task into HTTP_RESULT_OK.
HttpResult ProcessHelper::nasGet(int taskId, const std::string& host, int port, const std::wstring& endpoint,
                                 Json::Value& answer, bool privateClient) {
    const std::wstring url = deviceUrl(host, port, endpoint);
    HttpResult result;
    auto run = [&](WinHttpClient& client) {
        if (!client.sendRequest(L"GET")) {
            DebugOutput("get request err: " + RedactUrl(WideToUtf8(url)) + "\n");
            result = FailedRequestResult(client);
        } else {
            result = deviceResult(client.getResponseStatusCode(), client.getResponseContent(), answer);
        }
    };
    if (privateClient) {
        WinHttpClient client(url);
        PrepareClient(client, url);
        run(client);
    } else {
        UseQueueClient(engine_, taskId, url, run);
        if (isTaskObsolete(taskId)) result = HTTP_RESULT_OK;
    }
    return result;
}

HttpResult ProcessHelper::nasPostJson(int taskId, const std::string& host, int port, const std::wstring& endpoint,
                                      const Json::Value& body, Json::Value& answer) {
    // bytes is a local, so the pointer handed to nasPost stays valid for the whole request.
    const std::string bytes = JsonCompact(body);
    return nasPost(taskId, host, port, endpoint, bytes.data(), bytes.size(), answer);
}

HttpResult ProcessHelper::nasPost(int taskId, const std::string& host, int port, const std::wstring& endpoint,
                                  const char* body, std::size_t length, Json::Value& answer) {
    const std::wstring url = deviceUrl(host, port, endpoint);
    HttpResult result;
    UseQueueClient(engine_, taskId, url, [&](WinHttpClient& client) {
        // A null or refused body gives HTTP_RESULT_EMPTY. That result is returned before the
        // obsolete-task check, so it is never turned into OK.
        if (!body || !client.setRequestBody(body, length)) {
            result = HTTP_RESULT_EMPTY;
            return;
        }
        // Content-Length is set from length, not from the body text, so the body may hold zero
        // bytes.
        client.setExtraHeaders(L"Content-Length: " + std::to_wstring(length) +
                               L"\r\nContent-Type: application/json; charset=utf-8\r\n");
        if (!client.sendRequest(L"POST")) {
            DebugOutput("post request err: " + RedactUrl(WideToUtf8(url)) + "\n");
            result = FailedRequestResult(client);
        } else {
            result = deviceResult(client.getResponseStatusCode(), client.getResponseContent(), answer);
        }
    });
    if (result == HTTP_RESULT_EMPTY) return result;
    if (isTaskObsolete(taskId)) result = HTTP_RESULT_OK;
    return result;
}

// A null file reports HTTP_RESULT_NO_PERMISSION, the same result as a failed open in
// downloadUrlToTempFile.
HttpResult ProcessHelper::downloadUrlToFile(int taskId, const std::wstring& url, std::FILE* file) {
    if (!file) return HTTP_RESULT_NO_PERMISSION;
    // Only web addresses are fetched (never a local file or another scheme).
    if (url.rfind(L"http://", 0) != 0 && url.rfind(L"https://", 0) != 0) return HTTP_RESULT_NETWORK_ERROR;
    bool ok;
    std::wstring status;
    std::int64_t contentLength;
    FileSink sink{file};
    UseQueueClient(engine_, taskId, url, [&](WinHttpClient& client) {
        client.setUserAgent(L"Quillmere PC Client");
        // Asking for the whole file as a range lets a server answer 206, which isFileStatus
        // accepts.
        client.setExtraHeaders(L"Range: bytes=0-\r\n");
        HttpStreamRequest stream;
        stream.writer = &writeToFile;
        stream.writerUser = &sink;
        stream.bodyStatus = &sink.status;
        ok = client.sendStreamRequest(L"GET", stream);
        status = client.getResponseStatusCode();
        contentLength = client.getContentLength64();
    });
    // The flush comes before any result check, so every byte the writer accepted is handed to the
    // file even when the result is a failure.
    std::fflush(file);
    // The obsolete check comes first, so a task no longer wanted reports OK whether or not the
    // transfer worked.
    if (isTaskObsolete(taskId)) return HTTP_RESULT_OK;
    if (!ok) return HTTP_RESULT_NETWORK_ERROR;
    // The final status is checked as well as the writer's own check, so a finished transfer with a
    // status other than 200 or 206 fails. A negative length (none announced) skips the
    // short-transfer check below.
    if (!isFileStatus(std::wcstol(status.c_str(), nullptr, 10))) return HTTP_RESULT_NETWORK_ERROR;
    // A transfer that came up short of its announced length failed.
    if (contentLength >= 0 && sink.written < contentLength) return HTTP_RESULT_NETWORK_ERROR;
    return HTTP_RESULT_OK;
}

HttpResult ProcessHelper::downloadUrlToTempFile(int taskId, const std::wstring& url, const std::string& tmpPath) {
    // Removing any earlier file first means a failed open cannot leave an older download at the
    // path.
    std::remove(tmpPath.c_str());
    // Thumbnails and cached files are account data: private to the user.
    std::FILE* file = OpenPrivateFile(tmpPath);
    if (!file) return HTTP_RESULT_NO_PERMISSION;
    HttpResult r = downloadUrlToFile(taskId, url, file);
    // A failed close can lose buffered bytes, so it turns a success into
    // HTTP_RESULT_NO_PERMISSION. An earlier failure is kept as it was.
    if (std::fclose(file) != 0 && r == HTTP_RESULT_OK) r = HTTP_RESULT_NO_PERMISSION;
    // A file that downloaded whole but holds an error answer gives HTTP_RESULT_ERROR_BODY. This
    // check is skipped for an obsolete task, which stays OK.
    if (r == HTTP_RESULT_OK && !isTaskObsolete(taskId) && FileHoldsErrorAnswer(tmpPath)) r = HTTP_RESULT_ERROR_BODY;
    // Any failure deletes the file, so the path holds a file only after a successful download.
    if (r != HTTP_RESULT_OK) std::remove(tmpPath.c_str());
    return r;
}

// The status code is not looked at: any body that parses as a JSON object is OK, whatever the
// status.
HttpResult ProcessHelper::httpGetJson(int taskId, const std::wstring& url, Json::Value& answer) {
    HttpResult result;
    UseQueueClient(engine_, taskId, url, [&](WinHttpClient& client) {
        if (!client.sendRequest(L"GET"))
            result = HTTP_RESULT_NETWORK_ERROR;
        else
            result = ParseJsonObject(WideToUtf8(client.getResponseContent()), answer) ? HTTP_RESULT_OK
                                                                                      : HTTP_RESULT_PARSE_ERROR;
    });
    if (isTaskObsolete(taskId)) return HTTP_RESULT_OK;
    return result;
}

HttpResult ProcessHelper::httpGetWithHeaders(int taskId, const std::wstring& url,
                                              const std::map<std::string, std::string>& headers,
                                              std::string& body, std::wstring* responseHeaders) {
    HttpResult result;
    std::wstring lines;
    for (const auto& [name, value] : headers) lines += Utf8ToWide(name) + L": " + Utf8ToWide(value) + L"\r\n";
    UseQueueClient(engine_, taskId, url, [&](WinHttpClient& client) {
        client.setExtraHeaders(lines);
        if (!client.sendRequest(L"GET")) {
            result = HTTP_RESULT_NETWORK_ERROR;
        } else {
            body = WideToUtf8(client.getResponseContent());
            // The response headers are copied only when the caller passed somewhere to put them;
            // the body is always converted to UTF-8.
            if (responseHeaders) *responseHeaders = client.getResponseHeader();
            result = HTTP_RESULT_OK;
        }
    });
    if (isTaskObsolete(taskId)) return HTTP_RESULT_OK;
    return result;
}
