// Signed requests to the cloud account service.

#include <cstdio>
#include "engine/ResultKinds.h"
#include <ctime>

#include <openssl/evp.h>

#include "engine/CloudRequests.h"
#include "results/DebugOutput.h"
#include "results/TaskIds.h"
#include "engine/ProcessHelper.h"
#include "engine/QueueClient.h"
#include "net/WinHttpClient.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/SystemInfo.h"
#include "quillmerecommon/TextConvert.h"

std::wstring cryptMd5Hex(const std::wstring& text) {
    std::string bytes = WideToAnsi(text);
    // Text whose narrow form is empty is not hashed and gives an empty result.
    if (bytes.empty()) return std::wstring();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1) return std::wstring();
    std::wstring out;
    wchar_t buf[3];
    for (unsigned int i = 0; i < len; ++i) {
        // The three-character buffer holds two hex digits and the terminator. The 16 bytes of an
        // MD5 digest therefore give 32 lower-case digits.
        std::swprintf(buf, 3, L"%02x", digest[i]);
        out += buf;
    }
    return out;
}

std::wstring ProcessHelper::getCloudHeaders() {
    // The lock covers both token_ and the per-second counter behind requestId.
    std::lock_guard<std::mutex> g(loginLock_);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::int64_t seq;
    // The counter restarts at 0 on each new second and counts calls within that second. With now =
    // 100, three calls give requestIds "1000", "1001" and "1002"; a call at 101 gives "1010".
    if (now == headerSecond_) {
        seq = headerCount_;
    } else {
        seq = 0;
        headerSecond_ = now;
    }
    headerCount_ = seq + 1;

    const std::wstring appId = Utf8ToWide(GetAppId());
    const std::wstring timestamp = std::to_wstring(now);
    // The sign hashes appid, platform, timestamp, token and secret joined in this fixed order. The
    // secret appears only inside the hash, never as a header of its own.
    const std::wstring sign = cryptMd5Hex(L"appid=" + appId + L"&platform=PC&timestamp=" + timestamp +
                                          L"&token=" + token_ + L"&appSecret=" + Utf8ToWide(GetAppSecret()));
    std::wstring h;
    // Each header ends with CRLF, and the block is handed to the client as one string.
    auto line = [&h](const wchar_t* name, const std::wstring& value) {
        h += name;
        h += L": ";
        h += value;
        h += L"\r\n";
    };
    line(L"Content-Type", L"application/json; charset=utf-8");
    line(L"appid", appId);
    line(L"brand", L"Windows");
    line(L"osVersion", GetOsVersionString());
    line(L"packageName", L"QuillMere-PC");
    line(L"platform", L"PC");
    line(L"protocolVersion", L"2.1");
    line(L"requestId", timestamp + std::to_wstring(seq));
    line(L"sign", sign);
    line(L"timestamp", timestamp);
    line(L"token", token_);
    line(L"versionCode", std::to_wstring(GetVersionCode()));
    line(L"versionName", Utf8ToWide(GetVersionName()));
    return h;
}

namespace {
std::wstring cloudUrl(const std::wstring& path) { return Utf8ToWide(GetCloudBaseUrl()) + L"/" + path; }

// The cloud's 1019 says the session is over: whichever request heard it,
// the session ends at once (the shell restarts into the login window). The
// login's own answer belongs to no session.
void endSessionOnCode1019(ProcessHelper& ph, const std::wstring& path, HttpResult parsed, const Json::Value& answer) {
    // rfind(..., 0) only looks for a match at position 0, so every path that starts with the login
    // path is left out. A request that failed or did not parse is not checked at all.
    if (parsed != HTTP_RESULT_OK || path.rfind(L"api/user/login", 0) == 0) return;
    if (JsonInt(answer, "code", 0) != CLOUD_CODE_SESSION_OVER) return;
    ph.send(kLoggedOut);
}
}  // namespace

HttpResult ProcessHelper::cloudGet(int taskId, const std::wstring& path, Json::Value& answer) {
    return cloudRequest(taskId, path, nullptr, answer);
}

HttpResult ProcessHelper::cloudPost(int taskId, const std::wstring& path, const Json::Value& body,
                                    Json::Value& answer) {
    return cloudRequest(taskId, path, &body, answer);
}

HttpResult ProcessHelper::cloudRequest(int taskId, const std::wstring& path, const Json::Value* body,
                                       Json::Value& answer) {
    // Mobile number, password and token never go out in the clear (see
    // IsCloudUrlAllowed).
    if (!IsCloudUrlAllowed(GetCloudBaseUrl())) return HTTP_RESULT_NETWORK_ERROR;
    const std::wstring url = cloudUrl(path);
    // A POST sends compact JSON plus a line feed. A GET sends no body.
    const std::string bytes = body ? JsonCompact(*body) + "\n" : std::string();
    HttpResult result;
    UseQueueClient(engine_, taskId, url, [&](WinHttpClient& client) {
        if (body && !client.setRequestBody(bytes.data(), bytes.size())) {
            result = HTTP_RESULT_EMPTY;
            return;
        }
        client.setExtraHeaders(getCloudHeaders());
        if (!client.sendRequest(body ? L"POST" : L"GET")) {
            result = HTTP_RESULT_NETWORK_ERROR;
            if (body) DebugOutput("post request err: " + RedactUrl(WideToUtf8(url)) + "\n");
        } else {
            // A reply that is not a JSON object counts as a parse error even though the request
            // succeeded.
            result = ParseJsonObject(WideToUtf8(client.getResponseContent()), answer) ? HTTP_RESULT_OK
                                                                                      : HTTP_RESULT_PARSE_ERROR;
        }
    });
    // The session check comes before the obsolete check, so a 1019 ends the session even for a
    // task that a newer one has replaced.
    endSessionOnCode1019(*this, path, result, answer);
    // An obsolete task reports OK whatever happened. The callers shown here check isTaskObsolete
    // themselves before using the answer.
    if (isTaskObsolete(taskId)) return HTTP_RESULT_OK;
    return result;
}
