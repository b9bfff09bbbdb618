#include "peers/SimHttp.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <set>

namespace qmsim {

struct SimHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;  // handlers, records, refused hosts, files
    std::map<std::string, SimHandler> handlers;
    std::vector<SimRecord> records;
    std::set<std::string> refusedHosts;
    std::condition_variable stopCv;
    bool stopping = false;
    std::FILE* log = nullptr;
    std::string logName;
    std::set<std::string> cutBodyEndpoints;
    std::atomic<long long> linkRate{0};

    // Waits up to ms; returns early when the server stops.
    void pause(int ms) { pauseUs(1000LL * ms); }
    void pauseUs(long long us) {
        std::unique_lock<std::mutex> lock(mutex);
        stopCv.wait_for(lock, std::chrono::microseconds(us), [this] { return stopping; });
    }
    // The pace of the link for a body (nothing without a rate): each piece
    // waits its share of a second before it goes on.
    std::function<void(std::size_t)> pace() {
        const long long rate = linkRate.load();
        if (rate <= 0) return {};
        return [this, rate](std::size_t bytes) { pauseUs(static_cast<long long>(bytes) * 1000000 / rate); };
    }
};

namespace {

// The server's workers: as many as there are connections, up to `most`,
// started when a connection finds none free (a kept-alive connection holds
// its worker until it idles out); a fixed pool of the largest size would
// cost every short-lived server its threads.
class GrowingPool : public httplib::TaskQueue {
public:
    explicit GrowingPool(std::size_t most) : most_(most) {}
    ~GrowingPool() override = default;

    void enqueue(std::function<void()> fn) override {
        std::lock_guard<std::mutex> g(mutex_);
        jobs_.push_back(std::move(fn));
        if (idle_ < jobs_.size() && threads_.size() < most_)
            threads_.emplace_back([this] { work(); });
        else
            cv_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard<std::mutex> g(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_) t.join();  // no enqueue comes after shutdown
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            cv_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            --idle_;
            if (jobs_.empty()) return;  // stopping, nothing left
            std::function<void()> fn = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::map<std::string, std::string> parseRawQuery(const std::string& raw) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    while (pos <= raw.size() && !raw.empty()) {
        size_t amp = raw.find('&', pos);
        std::string item = raw.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        if (!item.empty()) {
            size_t eq = item.find('=');
            std::string name = item.substr(0, eq);
            std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
            out.emplace(name, value);  // first occurrence wins
        }
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return out;
}

std::string hostOnly(const std::string& hostHeader) {
    if (!hostHeader.empty() && hostHeader[0] == '[') {
        size_t close = hostHeader.find(']');
        return close == std::string::npos ? hostHeader : hostHeader.substr(1, close - 1);
    }
    size_t colon = hostHeader.rfind(':');
    return colon == std::string::npos ? hostHeader : hostHeader.substr(0, colon);
}

std::string writeJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// Headers, then the connection closes before the body's first byte.
void dropConnection(httplib::Response& res) {
    res.status = 200;
    res.set_content_provider(
        1024, "application/json; charset=utf-8",
        [](size_t, size_t, httplib::DataSink&) { return false; });
}

constexpr size_t kSendPiece = 1u << 20;
// The pieces of a body sent at the link's pace.
constexpr size_t kPacedPiece = 1u << 16;

using Pace = std::function<void(std::size_t)>;

// Sends `content` (its size declared as Content-Length) in pieces read
// straight from it, at the link's pace when it has one; after the first
// `sendOnly` bytes the connection closes.
void provide(httplib::Response& res, const SimBytes& content, const std::string& type, const Pace& pace,
             size_t sendOnly = SIZE_MAX) {
    const size_t piece = pace ? kPacedPiece : kSendPiece;
    if (sendOnly >= content.size() && content.size() <= piece) {
        res.set_content(content.str(), type);  // small: in one piece
        return;
    }
    sendOnly = std::min(sendOnly, content.size());
    auto buffer = std::make_shared<std::vector<char>>();
    res.set_content_provider(content.size(), type,
                             [content, sendOnly, buffer, pace, piece](size_t offset, size_t length,
                                                                       httplib::DataSink& sink) {
                                 if (offset >= sendOnly) return false;
                                 length = std::min({length, sendOnly - offset, piece});
                                 if (pace) pace(length);
                                 if (const char* memory = content.memory()) {
                                     return sink.write(memory + offset, length);
                                 }
                                 buffer->resize(kSendPiece);
                                 size_t n = content.read(offset, buffer->data(), length);
                                 return n > 0 && sink.write(buffer->data(), n);
                             });
}

// Serves [start, end] of the content with 206 (or 200 without a Range);
// after the first `sendOnly` bytes the connection closes.
void serveRange(const httplib::Request& req, httplib::Response& res, const SimBytes& content,
                const std::string& type, const Pace& pace, size_t sendOnly = SIZE_MAX) {
    std::string range = req.get_header_value("Range");
    size_t start = 0;
    size_t end = content.empty() ? 0 : content.size() - 1;
    bool partial = false;
    if (range.rfind("bytes=", 0) == 0) {
        std::string rangeText = range.substr(6);
        size_t dash = rangeText.find('-');
        try {
            if (dash != std::string::npos) {
                start = static_cast<size_t>(std::stoull(rangeText.substr(0, dash)));
                std::string last = rangeText.substr(dash + 1);
                if (!last.empty()) {
                    size_t e = static_cast<size_t>(std::stoull(last));
                    if (e < end) end = e;  // a last byte past the end is clamped
                }
                partial = true;
            }
        } catch (...) {
            partial = false;
            start = 0;
        }
    }
    if (partial && start >= content.size() && !content.empty()) {
        res.status = 416;
        res.set_content("", type);
        return;
    }
    res.status = partial ? 206 : 200;
    if (partial && !content.empty()) {
        res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
                                            std::to_string(content.size()));
    }
    provide(res, content.empty() || end < start ? SimBytes() : content.slice(start, end - start + 1), type, pace,
            sendOnly);
}

// The request as an endpoint handler sees it, all but the body.
std::atomic<long long> g_arrivals{0};

SimRequest requestOf(const httplib::Request& hreq) {
    SimRequest req;
    req.arrival = ++g_arrivals;
    req.arrivedAt = std::chrono::steady_clock::now();
    req.method = hreq.method;
    req.endpoint = hreq.path.size() > 1 ? hreq.path.substr(1) : std::string();
    size_t q = hreq.target.find('?');
    req.rawQuery = q == std::string::npos ? std::string() : hreq.target.substr(q + 1);
    req.query = parseRawQuery(req.rawQuery);
    for (const auto& [name, value] : hreq.headers) req.headers.emplace(lower(name), value);
    req.host = hostOnly(hreq.get_header_value("Host"));
    return req;
}

// Reads the body of a POST as it arrives (at the link's pace when it has
// one): a multipart body part by part, each part into a spool (on disk once
// large), anything else into `body`.
bool readBody(const httplib::Request& hreq, const httplib::ContentReader& reader, SimRequest& req, const Pace& pace) {
    if (!hreq.is_multipart_form_data()) {
        return reader([&](const char* data, size_t length) {
            if (pace) pace(length);
            req.body.append(data, length);
            return true;
        });
    }
    std::string name;
    SimFormPart part;
    SimSpool spool;
    bool open = false;
    bool spooled = true;
    auto close = [&] {
        if (!open) return;
        part.content = spool.finish();
        req.parts.emplace(name, std::move(part));  // first part of a name wins
        part = SimFormPart();
        open = false;
    };
    bool ok = reader(
        [&](const httplib::MultipartFormData& header) {
            close();
            name = header.name;
            part.filename = header.filename;
            part.contentType = header.content_type;
            open = true;
            return true;
        },
        [&](const char* data, size_t length) {
            if (pace) pace(length);
            spooled = spool.append(data, length);
            return spooled;
        });
    close();
    return ok && spooled;
}

// A gateway's or web server's error page with the given status.
void errorPage(httplib::Response& res, int status) {
    res.status = status > 0 ? status : 502;
    const std::string code = std::to_string(res.status);
    res.set_content("<html><head><title>" + code + " Error</title></head><body><h1>" + code +
                        "</h1><p>The server could not answer this request.</p></body></html>",
                    "text/html");
}

// One line of the request log (see logRequestsTo).
void logRequest(std::FILE* out, const std::string& name, const httplib::Request& req, const httplib::Response& res) {
    const std::string range = req.get_header_value("Range");
    const std::string contentRange = res.get_header_value("Content-Range");
    const bool provided = static_cast<bool>(res.content_provider_);
    const size_t declared = provided ? res.content_length_ : res.body.size();
    std::fprintf(out, "%s %s %s %s range(%s) -> %d content-range(%s) %zu bytes%s\n", timeOfDay().c_str(), name.c_str(),
                 req.method.c_str(), req.path.c_str(), range.c_str(), res.status, contentRange.c_str(), declared,
                 provided && !res.content_provider_success_ ? ", body cut short" : "");
    std::fflush(out);
}

}  // namespace

long long requestArrivals() { return g_arrivals.load(); }

std::string timeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec, ms);
    return text;
}

SimHttpServer::SimHttpServer() : impl_(std::make_unique<Impl>()) {
    impl_->server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        std::FILE* out;
        std::string name;
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            out = impl_->log;
            name = impl_->logName;
        }
        if (out) logRequest(out, name, req, res);
    });
    impl_->server.set_keep_alive_max_count(100);
    // Each kept-alive connection holds a worker of the pool until it idles
    // out (below). The client keeps one connection per queue, and a browse
    // window alone holds nine to a device: with the library's eight workers a
    // new connection waited up to a second for one, which no real device
    // adds.
    impl_->server.new_task_queue = [] { return new GrowingPool(64); };
    // Idle kept-alive connections are closed after a second, so that stop()
    // never waits long for a client that keeps its connection open.
    impl_->server.set_keep_alive_timeout(1);
    // An answer goes out in two writes (head, then body): without this the
    // body waits for the client's delayed acknowledgement of the head, 40 ms
    // on every request of a kept-alive connection, which no real server
    // adds and which benchmarks would count as the client's.
    impl_->server.set_tcp_nodelay(true);
    auto dispatch = [this](const httplib::Request& hreq, httplib::Response& hres, SimRequest req) {
        // Ranges are answered here (serveRange); the library must not apply
        // them a second time. The request object itself is not const.
        const_cast<httplib::Request&>(hreq).ranges.clear();
        SimHandler handler;
        bool refused;
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            impl_->records.push_back({req.method, req.endpoint, req.rawQuery, req.host, req.headers, req.body});
            refused = impl_->refusedHosts.count(req.host) > 0 ||
                      impl_->refusedHosts.count(hreq.get_header_value("Host")) > 0;
            auto it = impl_->handlers.find(req.endpoint);
            if (it != impl_->handlers.end()) handler = it->second;
        }
        if (refused) {
            dropConnection(hres);
            return;
        }

        SimReply reply;
        std::optional<FaultSwitch> fault = faults_.take(req.endpoint);
        req.answerCut = fault && (fault->kind == FaultKind::Truncate || fault->kind == FaultKind::ShortWhole ||
                                  fault->kind == FaultKind::FirstByteOnly);
        if (fault) {
            switch (fault->kind) {
                case FaultKind::Drop:
                    dropConnection(hres);
                    return;
                case FaultKind::Slow:
                    impl_->pause(fault->delayMs);
                    break;
                case FaultKind::NotJson:
                    hres.status = 502;
                    hres.set_content("<html><head><title>502 Bad Gateway</title></head>"
                                     "<body>Bad Gateway</body></html>",
                                     "text/html");
                    return;
                case FaultKind::ErrorPage:
                    errorPage(hres, fault->code);
                    return;
                case FaultKind::Redirect:
                    hres.status = fault->code > 0 ? fault->code : 302;
                    hres.set_header("Location", fault->location);
                    hres.set_content("<html><body>Moved</body></html>", "text/html");
                    return;
                case FaultKind::IgnoreRange:
                    req.headers.erase("range");
                    break;
                case FaultKind::RangeFromStart:
                    if (req.headers.count("range")) {
                        req.headers["range"] = "bytes=0-";
                        auto& h = const_cast<httplib::Request&>(hreq).headers;
                        h.erase("Range");
                        h.emplace("Range", "bytes=0-");
                    }
                    break;
                case FaultKind::ErrorCode:
                case FaultKind::TokenExpired:
                case FaultKind::Unbound:
                    applyErrorFault(*fault, req, reply);
                    hres.status = fault->status > 0 ? fault->status : reply.status;
                    hres.set_content(writeJson(reply.json), reply.contentType);
                    return;
                default:
                    break;
            }
        }

        if (!admit(req, reply)) {
            // answered by the front end (signature, token ...)
        } else if (!handler) {
            reply.status = 404;
            reply.json["code"] = 2000;
            reply.json["err_msg"] = "unknown request";
            reply.json["errorMsg"] = "unknown request";
        } else {
            try {
                handler(req, reply);
            } catch (const std::exception& e) {
                reply = SimReply();
                reply.status = 500;
                reply.json["code"] = 2011;
                reply.json["err_msg"] = e.what();
            }
        }
        const SimBytes body = reply.hasRaw ? reply.raw : SimBytes(writeJson(reply.json));
        for (const auto& [name, value] : reply.headers) hres.set_header(name, value);
        hres.status = reply.status;
        if (fault && fault->kind == FaultKind::Truncate) {
            // The full Content-Length is declared but only the first half is sent.
            provide(hres, body, reply.contentType, impl_->pace(), body.size() / 2);
            return;
        }
        const bool ranged = reply.hasRaw && hreq.has_header("Range") && reply.status == 200;
        if (fault && fault->kind == FaultKind::FirstByteOnly) {
            if (ranged)
                serveRange(hreq, hres, body, reply.contentType, impl_->pace(), 1);
            else
                provide(hres, body, reply.contentType, impl_->pace(), 1);
            return;
        }
        if (fault && fault->kind == FaultKind::ShortWhole) {
            hres.status = 200;
            hres.headers.erase("Content-Range");
            provide(hres, body.slice(0, body.size() / 2), reply.contentType, impl_->pace());
            return;
        }
        const bool rangeIgnored = fault && fault->kind == FaultKind::IgnoreRange;
        if (ranged && !rangeIgnored) {
            serveRange(hreq, hres, body, reply.contentType, impl_->pace());
            return;
        }
        provide(hres, body, reply.contentType, impl_->pace());
    };
    impl_->server.Get(R"(/.*)", [dispatch](const httplib::Request& hreq, httplib::Response& hres) {
        SimRequest req = requestOf(hreq);
        req.body = hreq.body;
        dispatch(hreq, hres, std::move(req));
    });
    // A request whose body broke off, handed to its handler as it arrived:
    // no fault applies, and the answer goes nowhere.
    auto dispatchCut = [this](SimRequest& req) {
        SimHandler handler;
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            if (!impl_->cutBodyEndpoints.count(req.endpoint)) return;
            impl_->records.push_back({req.method, req.endpoint, req.rawQuery, req.host, req.headers, req.body});
            auto it = impl_->handlers.find(req.endpoint);
            if (it != impl_->handlers.end()) handler = it->second;
        }
        req.bodyCut = true;
        SimReply reply;
        if (!handler || !admit(req, reply)) return;
        try {
            handler(req, reply);
        } catch (const std::exception&) {
        }
    };
    impl_->server.Post(R"(/.*)", [this, dispatch, dispatchCut](const httplib::Request& hreq, httplib::Response& hres,
                                                               const httplib::ContentReader& reader) {
        SimRequest req = requestOf(hreq);
        if (!readBody(hreq, reader, req, impl_->pace())) {
            dispatchCut(req);
            hres.status = 500;
            hres.set_content("{\"code\":2011,\"err_msg\":\"request body not received\"}",
                             "application/json; charset=utf-8");
            return;
        }
        dispatch(hreq, hres, std::move(req));
    });
}

SimHttpServer::~SimHttpServer() { stop(); }

bool SimHttpServer::start(int preferredPort) {
    if (impl_->thread.joinable()) return true;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = false;
    }
    int port = -1;
    if (preferredPort > 0 && impl_->server.bind_to_port("127.0.0.1", preferredPort)) port = preferredPort;
    if (port <= 0) port = impl_->server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return false;
    port_ = port;
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!impl_->server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return impl_->server.is_running();
}

void SimHttpServer::stop() {
    if (!impl_->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopCv.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

std::string SimHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void SimHttpServer::addEndpoint(const std::string& endpoint, SimHandler handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->handlers[endpoint] = std::move(handler);
}

void SimHttpServer::addFile(const std::string& path, SimBytes content, std::string contentType) {
    addEndpoint(path, [content, contentType](SimRequest&, SimReply& reply) { reply.setRaw(content, contentType); });
}

void SimHttpServer::handCutBodies(const std::string& endpoint, bool hand) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (hand)
        impl_->cutBodyEndpoints.insert(endpoint);
    else
        impl_->cutBodyEndpoints.erase(endpoint);
}

void SimHttpServer::setLinkRate(long long bytesPerSecond) { impl_->linkRate.store(std::max(0LL, bytesPerSecond)); }

void SimHttpServer::refuseHost(const std::string& host) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->refusedHosts.insert(host);
}

void SimHttpServer::acceptHost(const std::string& host) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->refusedHosts.erase(host);
}

std::vector<SimRecord> SimHttpServer::records(const std::string& endpoint) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (endpoint.empty()) return impl_->records;
    std::vector<SimRecord> out;
    for (const auto& r : impl_->records) {
        if (r.endpoint == endpoint) out.push_back(r);
    }
    return out;
}

int SimHttpServer::requestCount(const std::string& endpoint) const {
    return static_cast<int>(records(endpoint).size());
}

void SimHttpServer::clearRecords() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->records.clear();
}

void SimHttpServer::logRequestsTo(std::FILE* out, std::string name) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->log = out;
    impl_->logName = std::move(name);
}

void SimHttpServer::applyErrorFault(const FaultSwitch& fault, SimRequest&, SimReply& reply) {
    reply.json["code"] = fault.code;
    reply.json["err_msg"] = "simulated error";
}

}  // namespace qmsim

