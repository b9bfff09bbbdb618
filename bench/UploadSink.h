/*
 * Runs a loopback HTTP front for upload benchmarks that answers the hash check and swallows
 * multipart uploads itself, and forwards every other request to the device port unchanged. start()
 * binds a port the kernel picks and starts an accept thread; each accepted connection gets its own
 * thread running serve(), which reads the head and routes by path to an inline reply,
 * receiveUpload() or forward(). The token, the list of connection threads and the finished uploads
 * are shared between these threads under one mutex. Callers read port() after start(), call
 * setToken() whenever the device issues a new token, drain results with take(), and end with
 * stop(), which joins the acceptor and then every connection thread.
 */
#pragma once
// A fast front of the simulated hardware device on 127.0.0.1 for the upload
// benchmarks: it answers the instant check ("uploadFileByHashForPC3": not
// held, send from offset 0) and takes the multipart upload
// ("uploadFileForPC3") itself, counting and summing the file's bytes as they
// arrive and keeping none of them; every other request goes on to the
// simulated device unchanged. One request per connection, a thread each.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// A sum of a byte stream in 8-byte words, the same however the stream is
// cut into pieces; fast enough not to slow the sink down.
class WordSum {
public:
    // Bytes first complete a word left over from the previous call, then whole words are read
    // straight from p, and the rest waits in carry_. For example, pieces of 5 and 11 bytes give
    // the same two words as one 16-byte piece: 5 wait, 3 complete the first word, and 8 form the
    // second.
    void add(const char* p, std::size_t n) {
        while (n > 0 && carried_ > 0) {
            carry_[carried_++] = static_cast<unsigned char>(*p++);
            --n;
            if (carried_ == 8) {
                word(carry_);
                carried_ = 0;
            }
        }
        for (; n >= 8; p += 8, n -= 8) word(reinterpret_cast<const unsigned char*>(p));
        for (; n > 0; --n) carry_[carried_++] = static_cast<unsigned char>(*p++);
    }
    // The unfinished word is zero-padded and mixed in, then the total byte length (count_*8 +
    // carried_) is XORed in, so "abc" and "abc" followed by a zero byte give different values.
    std::uint64_t value() const {
        unsigned char last[8] = {};
        std::memcpy(last, carry_, carried_);
        std::uint64_t w = 0;
        std::memcpy(&w, last, 8);
        return (h_ * kMul + w) ^ (count_ * 8 + carried_);
    }

private:
    static constexpr std::uint64_t kMul = 0x100000001b3ULL;
    // memcpy reads the word in the machine's byte order with no alignment needed, so p may point
    // anywhere in a receive buffer.
    void word(const unsigned char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h_ = h_ * kMul + w;
        ++count_;
    }
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
    std::uint64_t count_ = 0;
    unsigned char carry_[8] = {};
    std::size_t carried_ = 0;
};

class UploadSink {
public:
    struct Upload {
        std::string fileName;  // as the query gave it (escaped)
        std::string hash;
        long long offset = 0;
        long long size = 0;
        long long bytes = 0;  // file bytes received
        // WordSum value of exactly the bytes counted in `bytes`.
        std::uint64_t sum = 0;
        bool whole = false;  // the body arrived to its declared end
    };

    UploadSink() = default;
    UploadSink(const UploadSink&) = delete;
    UploadSink& operator=(const UploadSink&) = delete;
    ~UploadSink() { stop(); }

    // Listens on a free port; other requests go to 127.0.0.1:`devicePort`.
    // Uploads must carry `token`.
    bool start(int devicePort, const std::string& token) {
        devicePort_ = devicePort;
        token_ = token;
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) return false;
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The address has port 0, so the kernel picks a free port, and getsockname reads back
        // which one.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        port_ = ntohs(a.sin_port);
        // The acceptor starts only after port_ is known.
        acceptor_ = std::thread([this] { acceptLoop(); });
        return true;
    }

    int port() const { return port_; }

    // The device's token of now (the device hands out a new one to every
    // token request).
    void setToken(const std::string& token) {
        std::lock_guard<std::mutex> g(mutex_);
        token_ = token;
    }

    // shutdown wakes the blocked accept4 with an error, and stopping_ is set first so acceptLoop
    // returns instead of retrying. The connection threads are joined afterwards, so stop() waits
    // for every request still being served.
    void stop() {
        if (listener_ >= 0) {
            stopping_ = true;
            ::shutdown(listener_, SHUT_RDWR);
            if (acceptor_.joinable()) acceptor_.join();
            ::close(listener_);
            listener_ = -1;
        }
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> g(mutex_);
            threads.swap(threads_);
        }
        for (std::thread& t : threads) t.join();
    }

    // The uploads received since the last call, in the order they ended.
    std::vector<Upload> take() {
        std::lock_guard<std::mutex> g(mutex_);
        std::vector<Upload> out;
        out.swap(uploads_);
        return out;
    }

private:
    std::string token() {
        std::lock_guard<std::mutex> g(mutex_);
        return token_;
    }

    // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE. Partial sends are
    // resumed, and any error or zero-byte send gives false.
    static bool sendAll(int fd, const char* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    static bool sendAll(int fd, const std::string& s) { return sendAll(fd, s.data(), s.size()); }

    // Returns the raw value of the first pair whose name matches, without unescaping; a pair with
    // no '=' gives an empty string. For example, "/p?a=1&b=2" with "b" gives "2".
    static std::string param(const std::string& target, const std::string& name) {
        const std::size_t q = target.find('?');
        if (q == std::string::npos) return std::string();
        std::size_t at = q + 1;
        while (at < target.size()) {
            std::size_t end = target.find('&', at);
            if (end == std::string::npos) end = target.size();
            const std::string pair = target.substr(at, end - at);
            const std::size_t eq = pair.find('=');
            if (pair.substr(0, eq) == name) return eq == std::string::npos ? std::string() : pair.substr(eq + 1);
            at = end + 1;
        }
        return std::string();
    }

    // The name is matched against a lowercased copy, so callers pass it in lowercase; the value is
    // cut from the original head. Requiring "\r\n" before the name keeps the request line from
    // matching, and the 3 skips that "\r\n" and the ':'. Leading spaces are dropped and the value
    // runs to the next "\r\n".
    static std::string header(const std::string& head, const std::string& name) {
        std::string lower = head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t at = lower.find("\r\n" + name + ":");
        if (at == std::string::npos) return std::string();
        std::size_t v = at + 3 + name.size();
        while (v < head.size() && head[v] == ' ') ++v;
        return head.substr(v, head.find("\r\n", v) - v);
    }

    static bool reply(int fd, const std::string& json) {
        return sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(json.size()) + "\r\nConnection: close\r\n\r\n" + json);
    }

    // Failed accepts are retried until stop() has set stopping_. Each connection thread is
    // recorded under the mutex so stop() can join it.
    void acceptLoop() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stopping_) return;
                continue;
            }
            std::lock_guard<std::mutex> g(mutex_);
            threads_.emplace_back([this, fd] {
                serve(fd);
                ::close(fd);
            });
        }
    }

    // Reads until the blank line that ends the head, and gives up if the peer closes or the head
    // passes 64 KiB. The 1 MiB buffer is passed on and reused for the body.
    void serve(int fd) {
        std::string in;
        std::vector<char> buf(1 << 20);
        std::size_t headEnd;
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t r = ::recv(fd, buf.data(), buf.size(), 0);
            if (r <= 0 || in.size() > 65536) return;
            in.append(buf.data(), static_cast<std::size_t>(r));
        }
        // The head keeps its final "\r\n" so header() can find the end of the last header line.
        // Any bytes read past the blank line already belong to the body.
        const std::string head = in.substr(0, headEnd + 2);
        std::string body = in.substr(headEnd + 4);
        const std::size_t sp1 = head.find(' ');
        const std::size_t sp2 = head.find(' ', sp1 + 1);
        const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string path = target.substr(0, target.find('?'));
        // A missing Content-Length reads as 0.
        const long long length = std::atoll(header(head, "content-length").c_str());
        // Only the token is checked; every file is answered as not held, to be sent from offset 0.
        if (path == "/uploadFileByHashForPC3") {
            if (param(target, "access_token") != token()) {
                reply(fd, "{\"code\":2004}");
                return;
            }
            reply(fd, "{\"code\":2018,\"offset\":0}");
            return;
        }
        if (path == "/uploadFileForPC3") {
            receiveUpload(fd, head, target, std::move(body), length, buf);
            return;
        }
        forward(fd, head, std::move(body), length, buf);
    }

    // Everything after the first part's head is treated as file data, up to the last closing
    // delimiter found in the held-back tail, so exactly one part is expected. The delimiter is
    // CRLF, "--" and the boundary taken from Content-Type.
    void receiveUpload(int fd, const std::string& head, const std::string& target, std::string body,
                       long long length, std::vector<char>& buf) {
        if (header(head, "expect").find("100-continue") != std::string::npos &&
            !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
            return;
        const std::string type = header(head, "content-type");
        const std::size_t b = type.find("boundary=");
        const std::string delimiter = "\r\n--" + (b == std::string::npos ? std::string() : type.substr(b + 9));
        Upload up;
        up.fileName = param(target, "file_name");
        up.hash = param(target, "hash");
        up.offset = std::atoll(param(target, "offset").c_str());
        up.size = std::atoll(param(target, "size").c_str());
        const bool tokenOk = param(target, "access_token") == token();

        // The part's own head, then the file's bytes; the last bytes are
        // held back until the end shows where the closing delimiter starts.
        constexpr std::size_t kHold = 512;
        long long received = static_cast<long long>(body.size());
        bool inData = false;
        std::string hold;
        WordSum sum;
        long long dataBytes = 0;
        std::string partHead;
        // Keeps the newest kHold bytes in hold and sums only bytes pushed out of it. For example,
        // with 500 held and 100 new, 88 leave hold and are summed, and hold ends at 512.
        auto feedData = [&](const char* p, std::size_t n) {
            if (hold.size() + n <= kHold) {
                hold.append(p, n);
                return;
            }
            const std::size_t out = hold.size() + n - kHold;
            const std::size_t fromHold = std::min(out, hold.size());
            sum.add(hold.data(), fromHold);
            const std::size_t fromNew = out - fromHold;
            sum.add(p, fromNew);
            dataBytes += static_cast<long long>(out);
            hold.erase(0, fromHold);
            hold.append(p + fromNew, n - fromNew);
        };
        // Collects the part head until its blank line, then passes the bytes after it to feedData.
        auto feed = [&](const char* p, std::size_t n) {
            if (inData) return feedData(p, n);
            partHead.append(p, n);
            const std::size_t e = partHead.find("\r\n\r\n");
            if (e == std::string::npos) return;
            inData = true;
            const std::string rest = partHead.substr(e + 4);
            feedData(rest.data(), rest.size());
        };
        feed(body.data(), body.size());
        // Reads never go past Content-Length, so nothing beyond the declared body is consumed.
        while (received < length) {
            const ssize_t r = ::recv(fd, buf.data(),
                                     static_cast<std::size_t>(std::min<long long>(
                                         static_cast<long long>(buf.size()), length - received)),
                                     0);
            if (r <= 0) break;
            received += r;
            feed(buf.data(), static_cast<std::size_t>(r));
        }
        // The closing delimiter must lie within the last kHold bytes for the data's end to be
        // found.
        const std::size_t end = hold.rfind(delimiter);
        if (inData && end != std::string::npos) {
            sum.add(hold.data(), end);
            dataBytes += static_cast<long long>(end);
        }
        up.bytes = dataBytes;
        up.sum = sum.value();
        // Whole means every declared byte arrived, the part head ended, and the delimiter was
        // found.
        up.whole = received == length && inData && end != std::string::npos;
        // With a wrong token the body is still read in full, but the upload is not recorded. A
        // recorded but incomplete upload is answered 2017.
        if (!tokenOk) {
            reply(fd, "{\"code\":2004}");
            return;
        }
        {
            std::lock_guard<std::mutex> g(mutex_);
            uploads_.push_back(up);
        }
        reply(fd, up.whole ? "{\"code\":0}" : "{\"code\":2017}");
    }

    // Passes the request to the simulated device and its answer back, on a
    // connection of its own that closes after it.
    void forward(int fd, std::string head, std::string body, long long length, std::vector<char>& buf) {
        // The device side uses a new connection for each forwarded request.
        const int out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (out < 0) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(devicePort_));
        if (::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(out);
            return;
        }
        // Setting Connection to close makes the device close after its answer, which ends the
        // relay loop below. An added header line lands before the final blank line because head
        // ends with "\r\n".
        const std::string conn = header(head, "connection");
        if (conn.empty()) head += "Connection: close\r\n";
        else head.replace(head.find(conn, head.find("\r\n")), conn.size(), "close");
        bool ok = sendAll(out, head + "\r\n") && sendAll(out, body);
        // Copies the rest of the request body, up to Content-Length, from the client to the
        // device.
        for (long long sent = static_cast<long long>(body.size()); ok && sent < length;) {
            const ssize_t r = ::recv(fd, buf.data(), buf.size(), 0);
            if (r <= 0) break;
            ok = sendAll(out, buf.data(), static_cast<std::size_t>(r));
            sent += r;
        }
        // Relays the device's answer until the device closes the connection.
        for (ssize_t r; ok && (r = ::recv(out, buf.data(), buf.size(), 0)) > 0;)
            ok = sendAll(fd, buf.data(), static_cast<std::size_t>(r));
        ::close(out);
    }

    int devicePort_ = 0;
    std::string token_;  // guarded by mutex_
    // -1 while not listening; stop() does nothing to the socket then.
    int listener_ = -1;
    int port_ = 0;
    // Read by the acceptor after accept fails, to tell a stop from a transient error.
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    // Guarded by mutex_ and joined by stop().
    std::vector<std::thread> threads_;
    // Guarded by mutex_, in the order the uploads ended.
    std::vector<Upload> uploads_;
};

}  // namespace bench
