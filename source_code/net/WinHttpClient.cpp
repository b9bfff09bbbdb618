#include "net/WinHttpClient.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

#include "net/NetText.h"

using qm_net::asciiLower;
using qm_net::utf8ToWide;
using qm_net::wideToUtf8;

namespace {

constexpr size_t kInitialBodyBuffer = 10240;
constexpr long kStreamReceiveBuffer = 256 * 1024;
// A streamed body is sent in large pieces too: fewer calls of the reader and
// fewer writes to the socket per byte.
constexpr long kStreamSendBuffer = 1024 * 1024;

void globalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1" || host == "[::1]";
}

// Host part of a URL ("" when the URL cannot be split).
bool splitUrl(const std::string& url, std::string& host) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* h = nullptr;
    if (ok && curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
        host = h;
        curl_free(h);
    } else {
        ok = false;
    }
    char* scheme = nullptr;
    if (ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme) {
        std::string s(scheme);
        curl_free(scheme);
        if (s != "http" && s != "https") ok = false;
    }
    curl_url_cleanup(u);
    return ok && host.size() <= 259;
}

}  // namespace

// State of one attempt, handed to the libcurl callbacks.
struct WinHttpTransfer {
    WinHttpClient* client = nullptr;
    void* curl = nullptr;
    const HttpStreamRequest* stream = nullptr;
    std::string headers;
    std::string body;
    bool bodyAllocFailed = false;
    bool bodyTooLarge = false;
    bool writerStopped = false;
    bool readerAbandoned = false;
    bool streamedUp = false;
    bool streamedDown = false;
    // Progress seen by the stall check.
    int64_t lastActivity = 0;
    curl_off_t lastUp = -1, lastDown = -1;
    long lastHeaderBytes = -1;

    enum class End { Ended, Stopped, Stalled };
    curl_slist* setUp(const std::string& url, bool isPost);
    End drive(bool isPost, int64_t deadline, CURLcode& result);
    bool stalledAt(int64_t now, bool isPost);

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<WinHttpTransfer*>(user);
        size_t n = size * count;
        // A new status line starts a new header block (interim answers such
        // as "100 Continue" are replaced by the final one).
        if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) t->headers.clear();
        t->headers.append(data, n);
        return n;
    }

    static size_t onWrite(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<WinHttpTransfer*>(user);
        size_t n = size * count;
        if (t->stream && t->stream->writer) {
            if (!t->streamedDown && t->stream->bodyStatus) {
                long status = 0;
                curl_easy_getinfo(static_cast<CURL*>(t->curl), CURLINFO_RESPONSE_CODE, &status);
                *t->stream->bodyStatus = status;
            }
            if (!t->streamedDown && t->stream->bodyHeaders) *t->stream->bodyHeaders = t->headers;
            t->streamedDown = true;
            if (!t->stream->writer(t->stream->writerUser, data, n)) {
                t->writerStopped = true;
                return 0;  // makes libcurl stop with a write error
            }
            return n;
        }
        const int64_t limit = t->client->limits_.bodyBytes;
        if (limit > 0 && static_cast<int64_t>(t->body.size() + n) > limit) {
            t->bodyTooLarge = true;
            return 0;
        }
        try {
            if (t->body.capacity() < t->body.size() + n) {
                size_t cap = t->body.capacity() ? t->body.capacity() : kInitialBodyBuffer;
                while (cap < t->body.size() + n + 1) cap *= 2;
                t->body.reserve(cap);
            }
            t->body.append(data, n);
        } catch (const std::bad_alloc&) {
            t->bodyAllocFailed = true;
            return 0;
        }
        return n;
    }

    // The client's open sockets, so that a silent connection can be asked
    // whether its peer still answers.
    static int onSocketOpened(void* user, curl_socket_t fd, curlsocktype) {
        static_cast<WinHttpClient*>(user)->sockets_.push_back(fd);
        return CURL_SOCKOPT_OK;
    }
    static int onSocketClose(void* user, curl_socket_t fd) {
        auto& open = static_cast<WinHttpClient*>(user)->sockets_;
        open.erase(std::remove(open.begin(), open.end(), fd), open.end());
        return ::close(fd);
    }

    static size_t onRead(char* buf, size_t size, size_t count, void* user) {
        auto* t = static_cast<WinHttpTransfer*>(user);
        size_t n = size * count;
        if (t->stream && t->stream->reader) {
            int64_t got = t->stream->reader(t->stream->readerUser, buf, n);
            if (got < 0) {
                t->readerAbandoned = true;
                return CURL_READFUNC_ABORT;
            }
            if (got > 0) t->streamedUp = true;
            return static_cast<size_t>(got);
        }
        return 0;
    }
};

namespace {
std::mutex g_limitsMutex;
HttpLimits g_limits;
}  // namespace

void SetDefaultHttpLimits(const HttpLimits& limits) {
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_limits = limits;
}

HttpLimits GetDefaultHttpLimits() {
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    return g_limits;
}

WinHttpClient::WinHttpClient(const std::wstring& url) : url_(url) {}

WinHttpClient::~WinHttpClient() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void WinHttpClient::setUrl(const std::wstring& url) { url_ = url; }

bool WinHttpClient::setRequestBody(const char* data, size_t length) {
    if (!data) {
        clearRequestBody();
        return true;
    }
    try {
        requestBody_.assign(data, length);
        hasRequestBody_ = true;
    } catch (const std::bad_alloc&) {
        clearRequestBody();
        return false;
    }
    return true;
}

void WinHttpClient::clearRequestBody() {
    requestBody_.clear();
    requestBody_.shrink_to_fit();
    hasRequestBody_ = false;
}

void WinHttpClient::setExtraHeaders(const std::wstring& headers) { extraHeaders_ = headers; }

void WinHttpClient::setUserAgent(const std::wstring& agent) { userAgent_ = agent; }

void WinHttpClient::setTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
    resolveMs_ = resolveMs;
    limits_.connectMs = connectMs;
    limits_.sendMs = sendMs;
    limits_.receiveMs = receiveMs;
    ownTimeouts_ = true;
}

void WinHttpClient::stop() {
    stopGeneration_.fetch_add(1);
    std::lock_guard<std::mutex> lock(multiMutex_);
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

bool WinHttpClient::sendRequest(const std::wstring& verb) { return perform(verb, nullptr); }

bool WinHttpClient::sendStreamRequest(const std::wstring& verb, const HttpStreamRequest& stream) {
    return perform(verb, &stream);
}

bool WinHttpClient::perform(const std::wstring& verb, const HttpStreamRequest* stream) {
    lastStopped_ = false;
    if (url_.empty()) {
        lastError_ = WINHTTP_CLIENT_ERROR_EMPTY_URL;
        return false;
    }
    std::wstring v = asciiLower(verb);
    bool isGet = v == L"get";
    bool isPost = v == L"post";
    if (!isGet && !isPost) {
        lastError_ = WINHTTP_CLIENT_ERROR_BAD_VERB;
        return false;
    }
    globalInitOnce();
    if (!curl_) {
        curl_ = curl_easy_init();
        if (!curl_) {
            lastError_ = WINHTTP_CLIENT_ERROR_OUT_OF_MEMORY;
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(multiMutex_);
        if (!multi_) multi_ = curl_multi_init();
        if (!multi_) {
            lastError_ = WINHTTP_CLIENT_ERROR_OUT_OF_MEMORY;
            return false;
        }
    }
    std::string url = wideToUtf8(url_);
    std::string host;
    if (!splitUrl(url, host)) {
        lastError_ = WINHTTP_CLIENT_ERROR_BAD_URL;
        return false;
    }
    host_ = utf8ToWide(host);

    // A stop() issued from here on cancels this request.
    const HttpLimits limits = GetDefaultHttpLimits();
    if (!ownTimeouts_) {
        limits_.connectMs = limits.connectMs;
        limits_.sendMs = limits.sendMs;
        limits_.receiveMs = limits.receiveMs;
    }
    if (!ownSilentPeer_) limits_.silentPeerMs = limits.silentPeerMs;
    if (!ownRequestTotal_) limits_.requestTotalMs = limits.requestTotalMs;
    if (!ownBodyLimit_) limits_.bodyBytes = limits.bodyBytes;

    startGeneration_ = stopGeneration_.load();
    const int64_t deadline =
        (!stream || stream->boundTotal) && limits_.requestTotalMs > 0 ? nowMs() + limits_.requestTotalMs : 0;
    bool ok = false;
    for (int attemptNo = 0; attemptNo < 2; ++attemptNo) {
        bool streamed = false;
        ok = attempt(url, isGet, isPost, stream, streamed, deadline);
        if (ok || lastStopped_ || streamed || lastError_ == WINHTTP_CLIENT_ERROR_TOO_LARGE) break;
        if (deadline && nowMs() >= deadline) break;
    }
    if (lastStopped_) {
        lastError_ = WINHTTP_CLIENT_ERROR_CANCELLED;
        // The previous request's answer must not pass for this one's (an
        // upload cut by a restart read a device's earlier "code 0" as the
        // end of its file).
        forgetResponse();
        return true;  // the caller finds its queue stopped and drops everything
    }
    return ok;
}

namespace {

// Splits the wide header block into lines for libcurl.
curl_slist* buildHeaderList(const std::wstring& block, bool& hasContentType) {
    curl_slist* list = nullptr;
    hasContentType = false;
    std::string text = wideToUtf8(block);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (line.empty()) continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        std::string name = line.substr(0, colon);
        std::string lower;
        for (char c : name) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        if (lower == "content-type") hasContentType = true;
        // "Name:" with nothing after it would remove the header in libcurl;
        // "Name;" sends it with an empty value, as WinHTTP does.
        std::string value = line.substr(colon + 1);
        size_t first = value.find_first_not_of(" \t");
        if (first == std::string::npos) line = name + ";";
        list = curl_slist_append(list, line.c_str());
    }
    return list;
}

// True when the peer's TCP acknowledged something (data or a keep-alive
// probe) on socket `fd` within the last `ms` milliseconds: its host still
// holds the connection, however long its program takes to answer.
bool peerAcknowledgedWithin(int fd, int64_t ms) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_last_ack_recv) + sizeof info.tcpi_last_ack_recv)
        return false;
    return info.tcpi_state == TCP_ESTABLISHED && static_cast<int64_t>(info.tcpi_last_ack_recv) < ms;
}

// Local port of a socket (0 when unknown).
long localPortOf(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}


}  // namespace

bool WinHttpClient::peerAlive(void* handle, int64_t ms) const {
    long port = 0;
    if (curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_LOCAL_PORT, &port) != CURLE_OK || port <= 0)
        return false;
    for (int fd : sockets_)
        if (localPortOf(fd) == port) return peerAcknowledgedWithin(fd, ms);
    return false;
}

// Sets the easy handle up for one attempt: the request, its headers (the
// list is returned; it lives until the attempt ends), the limits and the
// callbacks that fill this transfer.
curl_slist* WinHttpTransfer::setUp(const std::string& url, bool isPost) {
    CURL* handle = static_cast<CURL*>(curl);
    bool hasContentType = false;
    curl_slist* headerList = buildHeaderList(client->extraHeaders_, hasContentType);
    headerList = curl_slist_append(headerList, "Expect:");
    if (isPost && !hasContentType) headerList = curl_slist_append(headerList, "Content-Type:");

    const std::string agent = wideToUtf8(client->userAgent_);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    const HttpLimits& limits = client->limits_;
    if (limits.connectMs > 0)
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
    // Keep-alive probes a few times within the shorter of the send and
    // receive limits: a silent peer that answers them is alive.
    const int sendMs = limits.sendMs, receiveMs = limits.receiveMs;
    const int shorter = sendMs > 0 && (receiveMs <= 0 || sendMs < receiveMs) ? sendMs : receiveMs;
    const long probeSeconds = std::max(1L, static_cast<long>(shorter) / 4000L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, probeSeconds);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, probeSeconds);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &WinHttpTransfer::onSocketOpened);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, client);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &WinHttpTransfer::onSocketClose);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, client);
    // Proxies come from the standard environment variables (libcurl's
    // default); loopback addresses are never sent through one.
    if (isLoopbackHost(wideToUtf8(client->host_))) curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &WinHttpTransfer::onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WinHttpTransfer::onWrite);
    // A streamed answer is received in large pieces: fewer reads and fewer
    // calls of the writer per byte.
    if (stream && stream->writer)
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE,
                         stream->receiveBuffer > 0 ? stream->receiveBuffer : kStreamReceiveBuffer);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    if (isPost) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        if (stream && stream->reader) {
            curl_easy_setopt(handle, CURLOPT_READFUNCTION, &WinHttpTransfer::onRead);
            curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, kStreamSendBuffer);
            curl_easy_setopt(handle, CURLOPT_READDATA, this);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(stream->uploadLength));
        } else {
            // The client's own copy: libcurl can send it again by itself when
            // a kept-alive connection turns out to be closed.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(client->hasRequestBody_ ? client->requestBody_.size() : 0));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, client->requestBody_.data());
        }
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    return headerList;
}

// Send and receive time-outs: no byte moved for that long once the request
// went out (the connect time-out is libcurl's). True when the transfer has
// stalled at `now`.
bool WinHttpTransfer::stalledAt(int64_t now, bool isPost) {
    CURL* handle = static_cast<CURL*>(curl);
    curl_off_t up = 0, down = 0;
    long headerBytes = 0, requestBytes = 0;
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &headerBytes);
    // Nothing of the request sent yet: still connecting (new or reused
    // connection alike).
    curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &requestBytes);
    if (up != lastUp || down != lastDown || headerBytes != lastHeaderBytes || requestBytes == 0) {
        lastUp = up;
        lastDown = down;
        lastHeaderBytes = headerBytes;
        lastActivity = now;
        return false;
    }
    const bool sending = isPost && headerBytes == 0 &&
                         (stream && stream->reader ? up < stream->uploadLength
                                                   : up < static_cast<curl_off_t>(client->requestBody_.size()));
    const HttpLimits& limits = client->limits_;
    const int limit = sending ? limits.sendMs : limits.receiveMs;
    // A peer whose connection still answers is slow, not gone: it gets the
    // longer silent-peer limit.
    const int64_t silentLimit = limits.silentPeerMs > 0 ? limits.silentPeerMs : int64_t{10} * limit;
    return limit > 0 && now - lastActivity >= limit &&
           (now - lastActivity >= silentLimit || !client->peerAlive(handle, limit));
}

// Drives the handle until the transfer ends, is stopped, stalls or runs past
// `deadline` (0: none). `result` receives how a transfer that ended went.
WinHttpTransfer::End WinHttpTransfer::drive(bool isPost, int64_t deadline, CURLcode& result) {
    CURL* handle = static_cast<CURL*>(curl);
    CURLM* multi = static_cast<CURLM*>(client->multi_);
    {
        std::lock_guard<std::mutex> lock(client->multiMutex_);
        curl_multi_add_handle(multi, handle);
    }
    lastActivity = nowMs();
    End end = End::Ended;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int msgs = 0;
        bool done = false;
        while (CURLMsg* msg = curl_multi_info_read(multi, &msgs)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == handle) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0) break;
        if (client->stopGeneration_.load() != client->startGeneration_) {
            end = End::Stopped;
            break;
        }
        const int64_t now = nowMs();
        if ((deadline && now >= deadline) || stalledAt(now, isPost)) {
            end = End::Stalled;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(client->multiMutex_);
        curl_multi_remove_handle(multi, handle);
    }
    return end;
}

bool WinHttpClient::attempt(const std::string& url, bool isGet, bool isPost,
                            const HttpStreamRequest* stream, bool& streamed, int64_t deadline) {
    CURL* curl = static_cast<CURL*>(curl_);
    curl_easy_reset(curl);

    WinHttpTransfer t;
    t.client = this;
    t.curl = curl;
    t.stream = stream;
    t.body.reserve(kInitialBodyBuffer);

    curl_slist* headers = t.setUp(url, isPost);
    CURLcode result = CURLE_OK;
    const WinHttpTransfer::End end = t.drive(isPost, deadline, result);
    curl_slist_free_all(headers);
    streamed = t.streamedUp || t.streamedDown;

    if (end == WinHttpTransfer::End::Stopped || stopGeneration_.load() != startGeneration_) {
        lastStopped_ = true;
        return false;
    }
    if (end == WinHttpTransfer::End::Stalled) {
        lastError_ = WINHTTP_CLIENT_ERROR_CURL_BASE + static_cast<int32_t>(CURLE_OPERATION_TIMEDOUT);
        return false;
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK) {
        lastError_ = t.bodyAllocFailed ? WINHTTP_CLIENT_ERROR_OUT_OF_MEMORY
                     : t.bodyTooLarge  ? WINHTTP_CLIENT_ERROR_TOO_LARGE
                                       : WINHTTP_CLIENT_ERROR_CURL_BASE + static_cast<int32_t>(result);
        return false;
    }
    if (status == 0) {
        lastError_ = WINHTTP_CLIENT_ERROR_CURL_BASE + static_cast<int32_t>(CURLE_RECV_ERROR);
        return false;
    }
    return keepResponse(t.headers, t.body, status, isGet);
}

void WinHttpClient::forgetResponse() {
    responseHeader_.clear();
    responseContent_.clear();
    charset_.clear();
    statusCode_.clear();
    body_.clear();
    contentLength_ = 0;
    contentLength64_ = -1;
}

bool WinHttpClient::keepResponse(const std::string& headers, std::string& body, long status, bool isGet) {
    // A complete response: it becomes the client's last response.
    responseHeader_ = utf8ToWide(headers);
    std::vector<std::wstring> found;
    charset_.clear();
    if (findRegexMatches(L"charset={[A-Za-z0-9\\-_]+}", responseHeader_, found) && !found.empty()) {
        charset_ = found.front();
    }
    contentLength_ = 0;
    contentLength64_ = -1;
    if (findRegexMatches(L"Content-Length:\\b*{[0-9]+}", responseHeader_, found) && !found.empty()) {
        try {
            contentLength64_ = std::stoll(wideToUtf8(found.front()));
        } catch (...) {
            contentLength64_ = -1;
        }
        contentLength_ = contentLength64_ < 0 ? 0
                         : contentLength64_ > INT32_MAX ? INT32_MAX
                                                        : static_cast<int32_t>(contentLength64_);
    }
    statusCode_ = std::to_wstring(status);
    body_.swap(body);
    // Both the UTF-8 and the "ANSI" decoding are UTF-8 here. An empty body
    // gives empty content (never the previous response's content).
    responseContent_ = utf8ToWide(body_);

    if (isGet) {
        // "<html>" without "</html>", compared without case (a plain search:
        // bodies can be large).
        std::wstring lowered = asciiLower(responseContent_);
        if (lowered.find(L"<html>") != std::wstring::npos &&
            lowered.find(L"</html>") == std::wstring::npos) {
            lastError_ = WINHTTP_CLIENT_ERROR_TRUNCATED_HTML;
            return false;
        }
    }
    lastError_ = 0;
    return true;
}
