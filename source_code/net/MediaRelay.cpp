#include "net/MediaRelay.h"

#include "net/MediaGate.h"
#include "net/NetText.h"
#include "net/WinHttpClient.h"
#include "platform/win/WinThread.h"
#include "quillmerecommon/Logger.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr const char* kPathPrefix = "/media/";
// Connections that hold a stream.
constexpr int kMaxConnections = 32;
// Connections still sending their request head; past it the one that waited
// longest is closed.
constexpr std::size_t kMaxWaiting = 256;
constexpr int kMaxHops = 8;
// An answer that brought this many bytes made headway.
constexpr int64_t kSteadyBytes = 256 * 1024;
// Most bytes of a redirect's or an error's page read (and dropped).
constexpr int64_t kMaxDroppedBody = 64 * 1024;
constexpr std::size_t kMaxRequestHead = 16 * 1024;

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool sendText(int fd, const std::string& text) { return sendAll(fd, text.data(), text.size()); }

void answerBare(int fd, int status, const char* reason)
{
    sendText(fd, "HTTP/1.1 " + std::to_string(status) + " " + reason +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// The value of header `name` (lower case) in a block of "Name: value" lines;
// empty when there is none.
std::string headerValue(const std::string& block, const std::string& name)
{
    return qm_net::headerField(block, name).value_or(std::string());
}

bool digitsOnly(const std::string& s)
{
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A header value passed on to the library: printable ASCII only.
bool plainValue(const std::string& s)
{
    if (s.empty() || s.size() > 256) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

// The first byte of a "bytes a-b/c" Content-Range; -1 when there is none.
int64_t contentRangeStart(const std::string& value)
{
    if (lower(value).rfind("bytes ", 0) != 0) return -1;
    const std::size_t dash = value.find('-', 6);
    if (dash == std::string::npos) return -1;
    const std::string first = value.substr(6, dash - 6);
    return digitsOnly(first) ? std::stoll(first) : -1;
}

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string randomId()
{
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::string();
        got += static_cast<std::size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id.push_back(hex[b >> 4]);
        id.push_back(hex[b & 15]);
    }
    return id;
}

// The request of the library: its stream id and the byte range it asked
// for (-1: none).
struct LibraryRequest {
    std::string method;
    std::string id;
    int64_t from = -1;
    int64_t to = -1;
};

// The request in a complete head; false when it is none.
bool parseRequest(const std::string& head, LibraryRequest& request)
{
    const std::size_t eol = head.find("\r\n");
    const std::string line = head.substr(0, eol);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 <= sp1) return false;
    request.method = line.substr(0, sp1);
    std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    target = target.substr(0, target.find_first_of("?#"));
    if (target.rfind(kPathPrefix, 0) != 0) return true;  // no stream of ours
    request.id = target.substr(std::strlen(kPathPrefix));
    const std::string range = headerValue(head.substr(eol + 2), "range");
    if (lower(range).rfind("bytes=", 0) == 0) {
        const std::string asked = range.substr(6);
        const std::size_t dash = asked.find('-');
        if (dash != std::string::npos && digitsOnly(asked.substr(0, dash))) {
            const std::string last = asked.substr(dash + 1);
            const int64_t from = std::stoll(asked.substr(0, dash));
            if (last.empty()) {
                request.from = from;
            } else if (digitsOnly(last) && std::stoll(last) >= from) {
                request.from = from;
                request.to = std::stoll(last);
            }
        }
    }
    return true;
}

}  // namespace

struct MediaRelay::Impl {
    explicit Impl(const Timing& timing) : timing(timing) {}

    struct Stream {
        std::string upstream;
        bool web = false;  // an http(s) address
        Failure failure = Failure::None;
        bool givenUp = false;  // it kept breaking off: asked for no more
    };
    struct Connection {
        int fd = -1;
        std::string id;
        WinHttpClient* client = nullptr;  // its upstream request in progress
        bool cut = false;                 // ended from outside (close, stop)
        bool done = false;
        std::thread thread;
    };
    // A connection still sending its request head.
    struct Waiting {
        int fd = -1;
        std::chrono::steady_clock::time_point deadline;
        std::string head;
    };

    const Timing timing;
    mutable std::mutex mutex;
    std::condition_variable cutSignal;  // a connection was cut, or the relay stops
    int listenFd = -1;
    int wakeFd = -1;  // ends the admitting thread
    int port = 0;
    bool stopping = false;
    std::thread admitThread;
    std::map<std::string, Stream> streams;
    std::list<Connection> connections;  // those that hold a stream

    bool listenLocked();
    void admitLoop(int listener, int wake);
    // A complete head: the connection holds its stream, or is answered and
    // closed.
    void admit(int fd, const std::string& head);
    void reapLocked();
    void relay(Connection& connection, const LibraryRequest& request, const std::string& upstream);
    // Waits before a stream is taken up again; false when the connection
    // ends meanwhile.
    bool waitToResume(Connection& connection, std::chrono::milliseconds wait);
    void setFailure(const std::string& id, Failure failure);
    // The stream is unreachable, and later requests of it are refused.
    void giveUp(const std::string& id);
    // Ends the connections of a stream ("" every one).
    void cutLocked(const std::string& id);
};

bool MediaRelay::Impl::listenLocked()
{
    if (listenFd >= 0) return true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (wake < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        if (wake >= 0) ::close(wake);
        QM_LOG("MEDIA RELAY: cannot listen on 127.0.0.1");
        return false;
    }
    listenFd = fd;
    wakeFd = wake;
    port = ntohs(address.sin_port);
    stopping = false;
    admitThread = std::thread([this, fd, wake] { admitLoop(fd, wake); });
    return true;
}

void MediaRelay::Impl::admitLoop(int listener, int wake)
{
    using Clock = std::chrono::steady_clock;
    NameThisThread("relay-admit");
    std::vector<Waiting> waiting;
    std::vector<pollfd> polled;
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Heads not complete in time: closed.
        std::erase_if(waiting, [now](const Waiting& w) {
            if (w.deadline > now) return false;
            ::close(w.fd);
            return true;
        });
        int timeout = -1;
        for (const Waiting& w : waiting) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(w.deadline - now).count();
            timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
        }
        polled.assign({{listener, POLLIN, 0}, {wake, POLLIN, 0}});
        for (const Waiting& w : waiting) polled.push_back({w.fd, POLLIN, 0});
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
        if (polled[1].revents) break;  // stop
        std::vector<Waiting> still;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            Waiting& w = waiting[i];
            if (!polled[i + 2].revents) {
                still.push_back(std::move(w));
                continue;
            }
            char buf[4096];
            const ssize_t n = ::recv(w.fd, buf, sizeof buf, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                still.push_back(std::move(w));
                continue;
            }
            if (n > 0) w.head.append(buf, static_cast<std::size_t>(n));
            if (n > 0 && w.head.find("\r\n\r\n") != std::string::npos) {
                admit(w.fd, w.head);
            } else if (n > 0 && w.head.size() <= kMaxRequestHead) {
                still.push_back(std::move(w));
            } else {
                ::close(w.fd);  // gone, or a head without end
            }
        }
        waiting.swap(still);
        if (polled[0].revents & POLLIN) {
            for (;;) {
                const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    // No descriptor to be had: the one that waited longest
                    // makes room.
                    if ((errno == EMFILE || errno == ENFILE) && !waiting.empty()) {
                        ::close(waiting.front().fd);
                        waiting.erase(waiting.begin());
                        continue;
                    }
                    break;  // none left
                }
                if (waiting.size() >= kMaxWaiting) {
                    ::close(waiting.front().fd);
                    waiting.erase(waiting.begin());
                }
                waiting.push_back({c, Clock::now() + timing.headLimit, std::string()});
            }
        }
    }
    for (const Waiting& w : waiting) ::close(w.fd);
}

void MediaRelay::Impl::admit(int fd, const std::string& head)
{
    LibraryRequest request;
    const bool parsed = parseRequest(head, request);
    std::lock_guard<std::mutex> g(mutex);
    reapLocked();
    auto it = parsed && !stopping ? streams.find(request.id) : streams.end();
    // Answered at once (short answers: the socket takes them whole).
    const char* refusal = it == streams.end()                       ? "HTTP/1.1 404 Not Found\r\n"
                          : request.method != "GET"                 ? "HTTP/1.1 405 Method Not Allowed\r\n"
                          : it->second.givenUp                      ? "HTTP/1.1 502 Bad Gateway\r\n"
                          : connections.size() >= kMaxConnections ? "HTTP/1.1 503 Service Unavailable\r\n"
                                                                    : nullptr;
    if (refusal) {
        const std::string answer = std::string(refusal) + "Content-Length: 0\r\nConnection: close\r\n\r\n";
        ssize_t ignored = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)ignored;
        ::close(fd);
        return;
    }
    // The connection's thread writes as the library reads.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Connection& connection = connections.emplace_back();
    connection.fd = fd;
    connection.id = request.id;
    const std::string upstream = it->second.upstream;
    if (!it->second.web) {
        QM_LOG("MEDIA RELAY: refused a stream whose address is no web address");
        it->second.failure = Failure::Refused;
    }
    const bool web = it->second.web;
    connection.thread = std::thread([this, &connection, request, upstream, web] {
        NameThisThread("relay-stream");
        if (web)
            relay(connection, request, upstream);
        else
            answerBare(connection.fd, 502, "Bad Gateway");
        std::lock_guard<std::mutex> g(mutex);
        ::close(connection.fd);
        connection.done = true;
    });
}

void MediaRelay::Impl::reapLocked()
{
    for (auto it = connections.begin(); it != connections.end();) {
        if (!it->done) {
            ++it;
            continue;
        }
        it->thread.join();
        it = connections.erase(it);
    }
}

void MediaRelay::Impl::cutLocked(const std::string& id)
{
    for (Connection& c : connections) {
        if (c.done || (!id.empty() && c.id != id)) continue;
        c.cut = true;
        ::shutdown(c.fd, SHUT_RDWR);
        if (c.client) c.client->stop();
    }
    cutSignal.notify_all();
}

void MediaRelay::Impl::setFailure(const std::string& id, Failure failure)
{
    std::lock_guard<std::mutex> g(mutex);
    auto it = streams.find(id);
    if (it != streams.end()) it->second.failure = failure;
}

void MediaRelay::Impl::giveUp(const std::string& id)
{
    std::lock_guard<std::mutex> g(mutex);
    auto it = streams.find(id);
    if (it == streams.end()) return;
    it->second.failure = Failure::Unreachable;
    it->second.givenUp = true;
}

bool MediaRelay::Impl::waitToResume(Connection& connection, std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> g(mutex);
    return !cutSignal.wait_for(g, wait, [&] { return stopping || connection.cut || !streams.count(connection.id); });
}

namespace {

// One upstream answer as it streams to the library.
struct Pump {
    int fd = -1;
    // This attempt's answer, seen with its first body byte.
    long status = 0;
    std::string headers;
    bool seen = false;
    long statusSlot = 0;
    std::string headersSlot;
    int64_t attemptBytes = 0;
    int64_t dropped = 0;
    // Toward the library.
    bool headSent = false;
    int64_t sent = 0;           // body bytes the library got
    int64_t expectedStart = -1;  // a resumed answer must start here
    bool libraryGone = false;
    bool mismatch = false;
    // The judge of the first answer's bytes, until its verdict: the library
    // gets media only.
    std::optional<MediaGate> gate;
    bool refused = false;
    const char* refusal = "";

    bool sendHead()
    {
        std::string head = status == 206 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        const std::string length = headerValue(headers, "content-length");
        if (digitsOnly(length)) head += "Content-Length: " + length + "\r\n";
        const std::string range = headerValue(headers, "content-range");
        if (status == 206 && plainValue(range)) head += "Content-Range: " + range + "\r\n";
        head += "Content-Type: " + MediaGate::typeForReader(headerValue(headers, "content-type")) + "\r\n";
        if (lower(headerValue(headers, "accept-ranges")) == "bytes") head += "Accept-Ranges: bytes\r\n";
        head += "Connection: close\r\n\r\n";
        headSent = true;
        return sendText(fd, head);
    }

    bool pass(const char* data, std::size_t size)
    {
        if ((!headSent && !sendHead()) || !sendAll(fd, data, size)) {
            libraryGone = true;
            return false;
        }
        sent += static_cast<int64_t>(size);
        attemptBytes += static_cast<int64_t>(size);
        return true;
    }

    bool refuse(const char* why)
    {
        refused = true;
        refusal = why;
        return false;
    }

    // Hands the library what the gate lets go; the gate goes once it found
    // media.
    bool releaseGate()
    {
        if (gate->verdict() == MediaGate::Verdict::NotMedia) return refuse(gate->reason());
        const std::size_t n = gate->releasable();
        if (n > 0) {
            const std::string_view held = gate->held();
            if (!pass(held.data(), n)) return false;
            gate->release(n);
        }
        if (gate->verdict() == MediaGate::Verdict::Media) gate.reset();
        return true;
    }

    // The first answer's first byte, as the stream counts.
    int64_t answerStart(int64_t asked) const
    {
        if (status == 206) {
            const int64_t start = contentRangeStart(headerValue(headers, "content-range"));
            if (start >= 0) return start;
        }
        return status == 200 ? 0 : std::max<int64_t>(asked, 0);
    }

    static bool write(void* user, const char* data, size_t size)
    {
        auto* p = static_cast<Pump*>(user);
        if (!p->seen) {
            p->seen = true;
            p->status = p->statusSlot;
            p->headers = p->headersSlot;
            if (p->status >= 200 && p->status < 300) {
                const std::string type = headerValue(p->headers, "content-type");
                if (p->headSent) {
                    // A stream taken up again must go on from the byte it
                    // broke at, and still be media.
                    if (p->status != 206 ||
                        contentRangeStart(headerValue(p->headers, "content-range")) != p->expectedStart) {
                        p->mismatch = true;
                        return false;
                    }
                    if (MediaGate::playlistType(type)) return p->refuse("a playlist or manifest type");
                } else {
                    p->gate.emplace(type, p->answerStart(p->expectedStart));
                    if (p->gate->verdict() == MediaGate::Verdict::NotMedia) return p->refuse(p->gate->reason());
                }
            }
        }
        if (p->status < 200 || p->status >= 300) {
            p->dropped += static_cast<int64_t>(size);
            return p->dropped <= kMaxDroppedBody;
        }
        if (p->gate) {
            p->gate->take(data, size);
            return p->releaseGate();
        }
        return p->pass(data, size);
    }
};

long statusOf(const WinHttpClient& client)
{
    const std::wstring text = client.getResponseStatusCode();
    long status = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9' || status > 999) return 0;
        status = status * 10 + (c - L'0');
    }
    return status;
}

}  // namespace

void MediaRelay::Impl::relay(Connection& connection, const LibraryRequest& request, const std::string& upstream)
{
    Pump pump;
    pump.fd = connection.fd;
    std::string url = upstream;
    int hops = 0;
    int breaks = 0;  // in a row, without headway
    for (;;) {
        const auto began = std::chrono::steady_clock::now();
        // A stream taken up again asks for the rest from the byte it broke at.
        int64_t from = request.from;
        if (pump.headSent) from = (request.from >= 0 ? request.from : 0) + pump.sent;
        pump.expectedStart = from;
        pump.seen = false;
        pump.status = 0;
        pump.statusSlot = 0;
        pump.headers.clear();
        pump.headersSlot.clear();
        pump.attemptBytes = 0;
        pump.dropped = 0;
        // Bytes the gate held come again; an answer never passed on is
        // judged anew.
        if (!pump.headSent) pump.gate.reset();
        if (pump.gate) pump.gate->dropHeld();

        WinHttpClient client(qm_net::utf8ToWide(url));
        if (from >= 0)
            client.setExtraHeaders(qm_net::utf8ToWide("Range: bytes=" + std::to_string(from) + "-" +
                                                      (request.to >= 0 ? std::to_string(request.to) : "") + "\r\n"));
        HttpStreamRequest stream;
        stream.writer = &Pump::write;
        stream.writerUser = &pump;
        stream.bodyStatus = &pump.statusSlot;
        stream.bodyHeaders = &pump.headersSlot;
        {
            std::lock_guard<std::mutex> g(mutex);
            if (stopping || !streams.count(connection.id)) return;
            connection.client = &client;
        }
        const bool ok = client.sendStreamRequest(L"GET", stream);
        {
            std::lock_guard<std::mutex> g(mutex);
            connection.client = nullptr;
            if (stopping || !streams.count(connection.id)) return;
        }
        if (pump.libraryGone || client.wasStopped()) return;  // the library hung up (a seek, a stop)
        // The whole answer came while the gate still judged it.
        if (ok && !pump.refused && pump.gate) {
            pump.gate->finish();
            pump.releaseGate();
            if (pump.libraryGone) return;
        }
        if (pump.refused) {
            QM_LOG("MEDIA RELAY: refused an answer that is no media (%s)", pump.refusal);
            setFailure(connection.id, Failure::NotMedia);
            if (!pump.headSent) answerBare(pump.fd, 502, "Bad Gateway");
            return;
        }
        const long status = pump.seen ? pump.status : statusOf(client);
        const std::string headers = pump.seen ? pump.headers : qm_net::wideToUtf8(client.getResponseHeader());

        if (status > 0 && isRedirect(status)) {
            const std::string next = ++hops > kMaxHops ? std::string()
                                                       : MediaRelay::resolveRedirect(url, headerValue(headers, "location"));
            if (next.empty()) {
                QM_LOG("MEDIA RELAY: refused a redirect that leaves http(s) (or one too many)");
                setFailure(connection.id, Failure::Refused);
                if (!pump.headSent) answerBare(pump.fd, 502, "Bad Gateway");
                return;
            }
            url = next;
            continue;
        }
        if (status >= 200 && status < 300) {
            if (ok) {
                if (!pump.headSent) pump.sendHead();  // an empty body
                return;
            }
            if (pump.mismatch) {
                QM_LOG("MEDIA RELAY: the stream could not be taken up where it broke off");
                setFailure(connection.id, Failure::Rejected);
                return;
            }
            // Cut off in the middle: taken up again from the original
            // address, every hop checked anew; an answer that keeps
            // breaking off is asked for ever more slowly, then given up.
            const bool headway = pump.attemptBytes >= kSteadyBytes ||
                                 std::chrono::steady_clock::now() - began >= timing.steadyAnswer;
            breaks = headway ? 0 : breaks + 1;
            if (breaks > timing.maxResumes) {
                QM_LOG("MEDIA RELAY: the stream broke off %d times in a row; given up", breaks);
                giveUp(connection.id);
                if (!pump.headSent) answerBare(pump.fd, 502, "Bad Gateway");
                return;
            }
            QM_LOG("MEDIA RELAY: the stream broke off after %lld bytes; taking it up again",
                   static_cast<long long>(pump.sent));
            if (breaks > 0 && !waitToResume(connection, timing.firstResumeWait * (1 << std::min(breaks - 1, 16))))
                return;
            url = upstream;
            hops = 0;
            continue;
        }
        if (status == 0) {
            QM_LOG("MEDIA RELAY: the stream's host did not answer (error %d)", client.getLastError());
            setFailure(connection.id, Failure::Unreachable);
            if (!pump.headSent) answerBare(pump.fd, 502, "Bad Gateway");
            return;
        }
        QM_LOG("MEDIA RELAY: the stream was answered with status %ld", status);
        setFailure(connection.id, Failure::Rejected);
        if (!pump.headSent) {
            if (status >= 400 && status < 500)
                answerBare(pump.fd, static_cast<int>(status), "Refused");
            else
                answerBare(pump.fd, 502, "Bad Gateway");
        }
        return;
    }
}

MediaRelay::MediaRelay() : MediaRelay(Timing()) {}

MediaRelay::MediaRelay(const Timing& timing) : impl_(std::make_unique<Impl>(timing)) {}

MediaRelay::~MediaRelay() { stop(); }

MediaRelay& MediaRelay::instance()
{
    static MediaRelay* relay = new MediaRelay();  // lives to the end of the process
    return *relay;
}

std::string MediaRelay::open(const std::string& upstream)
{
    const std::string id = randomId();
    if (id.empty()) return std::string();
    std::lock_guard<std::mutex> g(impl_->mutex);
    if (!impl_->listenLocked()) return std::string();
    Impl::Stream stream;
    stream.upstream = upstream;
    const std::string scheme = lower(upstream.substr(0, upstream.find("://")));
    stream.web = upstream.find("://") != std::string::npos && (scheme == "http" || scheme == "https");
    impl_->streams[id] = stream;
    return "http://127.0.0.1:" + std::to_string(impl_->port) + kPathPrefix + id;
}

namespace {

std::string idOf(const std::string& local)
{
    const std::size_t at = local.find(kPathPrefix);
    return at == std::string::npos ? std::string() : local.substr(at + std::strlen(kPathPrefix));
}

}  // namespace

void MediaRelay::close(const std::string& local)
{
    const std::string id = idOf(local);
    if (id.empty()) return;
    std::lock_guard<std::mutex> g(impl_->mutex);
    impl_->streams.erase(id);
    impl_->cutLocked(id);
}

MediaRelay::Failure MediaRelay::failure(const std::string& local) const
{
    std::lock_guard<std::mutex> g(impl_->mutex);
    auto it = impl_->streams.find(idOf(local));
    return it == impl_->streams.end() ? Failure::None : it->second.failure;
}

void MediaRelay::stop()
{
    std::thread admitThread;
    {
        std::lock_guard<std::mutex> g(impl_->mutex);
        if (impl_->listenFd < 0) return;
        impl_->stopping = true;
        const uint64_t one = 1;
        ssize_t ignored = ::write(impl_->wakeFd, &one, sizeof one);
        (void)ignored;
        impl_->cutLocked(std::string());
        admitThread = std::move(impl_->admitThread);
    }
    // No connection is admitted once it ended.
    admitThread.join();
    std::list<Impl::Connection> connections;
    {
        std::lock_guard<std::mutex> g(impl_->mutex);
        impl_->cutLocked(std::string());
        ::close(impl_->listenFd);
        ::close(impl_->wakeFd);
        impl_->listenFd = impl_->wakeFd = -1;
        impl_->port = 0;
        impl_->streams.clear();
        connections.swap(impl_->connections);
    }
    for (Impl::Connection& c : connections) c.thread.join();
}

std::string MediaRelay::resolveRedirect(const std::string& base, const std::string& location)
{
    if (location.empty() || location.size() > 8192) return std::string();
    for (unsigned char c : location)
        if (c <= 0x20 || c >= 0x7F) return std::string();
    CURLU* u = curl_url();
    if (!u) return std::string();
    std::string resolved;
    char* scheme = nullptr;
    char* full = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) {
        const std::string s = lower(scheme);
        if (s == "http" || s == "https") resolved = full;
    }
    curl_free(scheme);
    curl_free(full);
    curl_url_cleanup(u);
    return resolved;
}
