// A plain TCP listener on 127.0.0.1 for tests that answer below HTTP (raw
// requests, byte echo, broken answers). The port is the system's choice.
// Every accepted connection is served on a thread of its own by `serve`,
// which may read and write the descriptor; the listener closes it after.
// stop() (also the destructor) closes the listener, ends the connections
// still open and joins every thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qmsim {

class RawListener {
public:
    using Serve = std::function<void(int fd)>;

    explicit RawListener(Serve serve) : serve_(std::move(serve)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        acceptThread_ = std::thread([this] { acceptLoop(); });
    }
    ~RawListener() { stop(); }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    // 0 when the listener could not be made.
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // A `serve` that never reads nor answers: holds the connection until its
    // peer closes it or the listener stops.
    static void holdUnread(int fd) {
        pollfd p{fd, POLLRDHUP, 0};
        while (::poll(&p, 1, -1) < 0 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        }
    }

    // Waits until `count` connections were served (generous limit).
    bool waitServed(int count, std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return served_ >= count; });
    }

    void stop() {
        if (fd_ < 0) return;
        ::shutdown(fd_, SHUT_RDWR);
        if (acceptThread_.joinable()) acceptThread_.join();
        std::vector<std::thread> sessions;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (int c : open_) ::shutdown(c, SHUT_RDWR);
            sessions.swap(sessions_);
        }
        for (auto& t : sessions) t.join();
        ::close(fd_);
        fd_ = -1;
    }

private:
    void acceptLoop() {
        for (;;) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::lock_guard<std::mutex> lock(mutex_);
            open_.insert(c);
            sessions_.emplace_back([this, c] {
                serve_(c);
                std::lock_guard<std::mutex> done(mutex_);
                open_.erase(c);
                ::close(c);
                ++served_;
                changed_.notify_all();
            });
        }
    }

    Serve serve_;
    int fd_ = -1;
    int port_ = 0;
    std::thread acceptThread_;
    std::mutex mutex_;  // guards open_, sessions_ and served_
    std::condition_variable changed_;
    std::set<int> open_;
    std::vector<std::thread> sessions_;
    int served_ = 0;
};

}  // namespace qmsim
