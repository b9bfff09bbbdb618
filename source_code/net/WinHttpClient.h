// WinHttpClient: the one HTTP client class of QuillMere, on libcurl.
//
// One client per task queue. Prepare a request with setUrl / setRequestBody /
// setExtraHeaders, send it with sendRequest("GET" or "POST"); afterwards the
// client holds the raw response headers, the status code text and the body
// (raw bytes and decoded to wide text).
//
// Behaviour kept from the original WinHTTP client:
//   - redirects are never followed (the 3xx answer itself is the response);
//   - timeouts: resolve 0 (none), connect 60000 ms, send 30000 ms,
//     receive 30000 ms (send/receive: no progress for that long fails,
//     unless the peer's TCP still acknowledges: TCP keep-alive probes go out
//     during a silence, and a peer that answers them is given the silent-peer
//     limit, ten times as long by default, before the request fails);
//   - certificate checks on; proxy from the standard environment variables;
//   - a request whose answer is kept in memory (an API call) has a bounded
//     total time, all attempts together (60 s by default), and its body a
//     bounded size (16 MiB by default): a peer that never answers, dribbles
//     or sends without end fails with a time-out (error 10028) or "too
//     large" (10063). Streamed transfers keep only the rules above (an
//     API answer read as it arrives may keep the total time);
//   - a send or receive failure is tried once more;
//   - a GET whose body opens "<html>" and never closes it fails (error 13);
//   - last error 3 for an empty URL, 87 for a verb other than GET/POST.
// A blank "Expect:" header is always sent (no 100-continue round trip).
//
// Not thread-safe: one thread uses a client at a time (its queue's lock).
// The only cross-thread call is stop(), used by stop-all: it cancels the
// request in progress (checked by libcurl's progress callback); that request
// then ends with true, and the caller finds its queue stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Error codes the client stores itself in last error (beside libcurl codes,
// which are stored as 10000 + CURLcode).
enum WinHttpClientError : int32_t {
    WINHTTP_CLIENT_ERROR_EMPTY_URL = 3,
    WINHTTP_CLIENT_ERROR_TRUNCATED_HTML = 13,
    WINHTTP_CLIENT_ERROR_BAD_VERB = 87,
    WINHTTP_CLIENT_ERROR_BAD_URL = 12005,         // URL cannot be split
    WINHTTP_CLIENT_ERROR_CANCELLED = 12017,       // stop() closed the request
    WINHTTP_CLIENT_ERROR_OUT_OF_MEMORY = 8,
    WINHTTP_CLIENT_ERROR_CURL_BASE = 10000,       // + CURLcode
    WINHTTP_CLIENT_ERROR_TIMED_OUT = 10028,       // CURLE_OPERATION_TIMEDOUT
    WINHTTP_CLIENT_ERROR_TOO_LARGE = 10063,       // CURLE_FILESIZE_EXCEEDED
};

// Streaming hooks for transfers that do not fit in memory (multipart upload
// of a file range, ranged download into a file). Plain function pointers with
// one user word, as everywhere in the program.
//   reader: fill buf with up to size bytes of the request body; return the
//           count (0 = end of body) or -1 to abandon the request at once
//           (no answer is read; the request ends as a failure).
//   writer: take one received chunk of the response body; return false to
//           stop reading (the request then ends as a failure).
// The status code, the headers and Content-Length of a streamed response are
// available as for a plain request; its body went to the writer only.
// The limits of every client that did not set its own (see setTimeouts,
// setSilentPeerLimit, setRequestTotalLimit, setBodyLimit), read when a
// request starts. Tests make them short with SetDefaultHttpLimits.
struct HttpLimits {
    int connectMs = 60000;
    int sendMs = 30000;
    int receiveMs = 30000;
    int silentPeerMs = 0;
    int requestTotalMs = 60000;
    int64_t bodyBytes = int64_t{16} << 20;
};
void SetDefaultHttpLimits(const HttpLimits& limits);
HttpLimits GetDefaultHttpLimits();

typedef int64_t (*HttpBodyReader)(void* user, char* buf, size_t size);
typedef bool (*HttpBodyWriter)(void* user, const char* data, size_t size);

struct HttpStreamRequest {
    // Request body from the reader; uploadLength is the declared total length
    // (Content-Length). Without a reader the client's request body is sent.
    HttpBodyReader reader = nullptr;
    void* readerUser = nullptr;
    int64_t uploadLength = 0;
    // Response body to the writer; without a writer it is kept in the client
    // and decoded like a plain request.
    HttpBodyWriter writer = nullptr;
    void* writerUser = nullptr;
    // When set, receives the answer's status code (e.g. 206) before the
    // writer sees the first chunk, so the writer can tell data from an error
    // page while it streams.
    long* bodyStatus = nullptr;
    // When set, receives the answer's header lines ("Name: value\r\n" ...,
    // after the status line) at the same moment, e.g. to check a
    // Content-Range before any byte is kept.
    std::string* bodyHeaders = nullptr;
    // The request's total time is bounded as that of an answer kept in
    // memory (setRequestTotalLimit): for an API answer read as it arrives.
    bool boundTotal = false;
    // Bytes of the receive buffer a writer is fed from (0: a large one, for
    // transfers; an API answer read as it arrives takes a small one).
    long receiveBuffer = 0;
};

class WinHttpClient {
public:
    explicit WinHttpClient(const std::wstring& url = std::wstring());
    ~WinHttpClient();
    WinHttpClient(const WinHttpClient&) = delete;
    WinHttpClient& operator=(const WinHttpClient&) = delete;

    // --- preparing a request ---
    void setUrl(const std::wstring& url);
    const std::wstring& getUrl() const { return url_; }
    // The client keeps its own copy of the bytes; a null pointer clears it.
    // Returns false when the copy cannot be allocated.
    bool setRequestBody(const char* data, size_t length);
    void clearRequestBody();
    // Header lines "Name: value\r\n" ... added to the next request. A later
    // line replaces an earlier header of the same name (and the client's own
    // defaults, e.g. Content-Type).
    void setExtraHeaders(const std::wstring& headers);
    void setUserAgent(const std::wstring& agent);
    // Milliseconds; 0 means no limit. Resolve is accepted and ignored
    // (name resolution counts against the connect time). Send/receive: the
    // request fails when no byte moved for that long after it went out.
    void setTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
    // How long a silent peer whose connection still answers is waited for
    // (milliseconds); 0: ten times the send or receive limit.
    void setSilentPeerLimit(int ms) {
        limits_.silentPeerMs = ms;
        ownSilentPeer_ = true;
    }
    // Total time of a request whose answer is kept in memory, every attempt
    // counted (milliseconds; 0: none). Streamed requests are not bounded so,
    // unless they ask to be (HttpStreamRequest::boundTotal).
    void setRequestTotalLimit(int ms) {
        limits_.requestTotalMs = ms;
        ownRequestTotal_ = true;
    }
    // Most bytes of an answer body kept in memory (0: none); a longer answer
    // fails. A body handed to a stream writer is not counted.
    void setBodyLimit(int64_t bytes) {
        limits_.bodyBytes = bytes;
        ownBodyLimit_ = true;
    }

    // --- sending ---
    // verb compared without case with "GET" and "POST".
    bool sendRequest(const std::wstring& verb);
    // As sendRequest, with the body read from / written to the hooks. No
    // second attempt is made once a byte of the body has been streamed.
    bool sendStreamRequest(const std::wstring& verb, const HttpStreamRequest& stream);

    // Stop-all: cancels the request in progress from another thread. A stop
    // that arrives while no request runs has no effect on later requests.
    void stop();
    // True when the last sendRequest/sendStreamRequest ended through stop();
    // it then has no response (status, headers and content are empty).
    bool wasStopped() const { return lastStopped_; }

    // --- the last completed response ---
    std::wstring getResponseHeader() const { return responseHeader_; }
    std::wstring getResponseContent() const { return responseContent_; }
    std::wstring getResponseStatusCode() const { return statusCode_; }
    // Raw body bytes (receivedLength bytes) of the last response.
    const std::string& getResponseBody() const { return body_; }
    size_t getReceivedLength() const { return body_.size(); }
    int32_t getContentLength() const { return contentLength_; }
    // 64-bit Content-Length of the last response; -1 when absent.
    int64_t getContentLength64() const { return contentLength64_; }
    const std::wstring& getCharset() const { return charset_; }
    const std::wstring& getHost() const { return host_; }
    int32_t getLastError() const { return lastError_; }

private:
    bool perform(const std::wstring& verb, const HttpStreamRequest* stream);
    bool attempt(const std::string& url, bool isGet, bool isPost, const HttpStreamRequest* stream,
                 bool& streamed, int64_t deadline);
    // Makes a complete answer the client's last response; false for a GET
    // whose HTML page broke off.
    bool keepResponse(const std::string& headers, std::string& body, long status, bool isGet);
    // No response is the client's last one (a request cut by stop() had
    // none, and the one before is not its answer).
    void forgetResponse();
    // The peer of the request in progress acknowledged something within `ms`.
    bool peerAlive(void* curl, int64_t ms) const;

    std::wstring url_;
    std::wstring host_;
    std::wstring responseHeader_;
    std::wstring responseContent_;
    std::wstring charset_;
    std::wstring statusCode_;
    std::wstring userAgent_ = L"WinHttpClient";
    std::wstring extraHeaders_;
    std::string body_;
    std::string pendingHeader_;
    std::string requestBody_;
    bool hasRequestBody_ = false;
    int32_t contentLength_ = 0;
    int64_t contentLength64_ = -1;
    int32_t lastError_ = 0;
    int resolveMs_ = 0;
    HttpLimits limits_;
    bool ownTimeouts_ = false, ownSilentPeer_ = false, ownRequestTotal_ = false, ownBodyLimit_ = false;
    void* curl_ = nullptr;   // the client's easy handle ("root handle")
    void* multi_ = nullptr;  // drives it, so that stop() can wake the wait
    std::vector<int> sockets_;  // open connections' sockets
    std::mutex multiMutex_;
    std::atomic<uint64_t> stopGeneration_{0};
    uint64_t startGeneration_ = 0;
    bool lastStopped_ = false;

    friend struct WinHttpTransfer;
};

// The texts that the pattern's first group matched, in order of first
// appearance, without case-insensitive duplicates. Pattern syntax: braces
// mark the captured group, "\b" a blank (space or tab), "\n" a line break
// (CR, LF or CRLF); matching ignores case. False when the pattern or the
// text is empty or the pattern is invalid; true otherwise, also when nothing
// matched.
bool findRegexMatches(const std::wstring& pattern, const std::wstring& text,
                      std::vector<std::wstring>& matches);
