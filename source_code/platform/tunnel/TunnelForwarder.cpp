/*
 * Forwards TCP connections for one mapping: start() binds a listener and starts an accept thread,
 * and that thread gives each accepted connection its own session thread, which connects to the
 * target and pumps bytes both ways. The forwarder object and every thread hold one Shared block
 * through a shared_ptr: the listener, a self-pipe used as a stop signal, the target, the notify
 * callback and a session counter with a condition variable. stop() writes the pipe, which every
 * poll in every thread also watches. It then joins the accept thread, which joins its sessions,
 * closes the listener and waits for the counter to reach zero.
 */
#include "platform/tunnel/TunnelForwarder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/tunnel/PgTunnel.h"
#include "platform/win/WinThread.h"
#include "quillmerecommon/OwnedHandle.h"

namespace qm_tunnel {

bool splitHostPort(const std::string& address, std::string& host, int& port, bool anyPort) {
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= address.size()) return false;
    host = address.substr(0, colon);
    std::string digits = address.substr(colon + 1);
    if (digits.size() > 5) return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < (anyPort ? 0 : 1) || value > 65535) return false;
    port = value;
    return true;
}

namespace {

// Accepts only numeric IPv4 text, plus "localhost" mapped to 127.0.0.1. Any other host name makes
// inet_pton fail, and this returns false.
bool toSockaddr(const std::string& host, int port, sockaddr_in& addr) {
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    std::string h = host == "localhost" ? "127.0.0.1" : host;
    return inet_pton(AF_INET, h.c_str(), &addr.sin_addr) == 1;
}

// Upper bound for an outgoing connect; a stop signal ends the wait sooner.
constexpr int kConnectTimeoutMs = 30000;

// Writes everything; false on error or when the mapping stops meanwhile
// (wakeFd readable), so a peer that stops reading cannot hold up a stop.
bool writeAll(int fd, const char* data, size_t size, int wakeFd) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed receiver into an EPIPE error instead of SIGPIPE.
        // MSG_DONTWAIT keeps the blocking socket from blocking, so the wait happens in poll, where
        // the wake pipe is watched too.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
            if (fds[1].revents) return false;
            continue;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Connects without blocking a stop for long; an empty handle on failure.
OwnedFd connectTarget(const sockaddr_in& target, int wakeFd) {
    // Non-blocking so the connect can be awaited in poll together with the wake pipe.
    OwnedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return fd;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) {
        if (errno != EINPROGRESS) return OwnedFd();
        pollfd fds[2] = {{fd.get(), POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        int r;
        do {
            r = ::poll(fds, 2, kConnectTimeoutMs);
        } while (r < 0 && errno == EINTR);
        int error = 0;
        socklen_t len = sizeof(error);
        // Fails on timeout (r == 0), on a stop signal, or when SO_ERROR reports that the connect
        // did not succeed.
        if (r <= 0 || fds[1].revents || ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 ||
            error != 0)
            return OwnedFd();
    }
    // Back to blocking mode; the pump waits in poll, and writeAll avoids blocking with
    // MSG_DONTWAIT.
    int flags = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

// Lives as long as its last holder, which can be a session thread finishing after the forwarder
// released it.
struct TunnelForwarder::Shared {
    OwnedFd listenFd;
    // One byte written by stop() keeps it readable for every poll in every thread.
    OwnedFd wakeRead;   // readable once stop() was called (never drained)
    OwnedFd wakeWrite;
    std::string targetHost;
    int targetPort = 0;
    Notify notify;
    std::mutex mutex;
    std::condition_variable idle;
    // Counts sessions not yet ended; guarded by mutex, and idle is signalled when it drops to
    // zero.
    int sessions = 0;
};

namespace {

void runSession(std::shared_ptr<TunnelForwarder::Shared> shared, OwnedFd client);
void endSession(const std::shared_ptr<TunnelForwarder::Shared>& shared);

}  // namespace

TunnelForwarder::TunnelForwarder() = default;

TunnelForwarder::~TunnelForwarder() { stop(); }

bool TunnelForwarder::start(const std::string& listenHost, int listenPort,
                            const std::string& targetHost, int targetPort, Notify notify) {
    // A second start first tears down the previous mapping.
    stop();
    auto shared = std::make_shared<Shared>();
    shared->targetHost = targetHost;
    shared->targetPort = targetPort;
    shared->notify = std::move(notify);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    shared->wakeRead.reset(pipeFds[0]);
    shared->wakeWrite.reset(pipeFds[1]);

    sockaddr_in addr;
    if (!toSockaddr(listenHost, listenPort, addr)) return false;
    shared->listenFd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int fd = shared->listenFd.get();
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return false;
    if (::listen(fd, 64) != 0) return false;
    socklen_t len = sizeof(addr);
    // Reads back the bound port, which matters when listenPort was 0 and the system chose one.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
    listenPort_ = ntohs(addr.sin_port);

    // Set only once everything succeeded. On an earlier return the local shared goes away, closing
    // the pipe and the socket, and stop() stays a no-op.
    shared_ = shared;
    acceptThread_ = std::thread([shared] {
        NameThisThread("tunnel-accept");
        // The connections' threads, joined once they ended and all of them
        // before this one ends (stop() wakes them too).
        struct Session {
            std::thread thread;
            std::shared_ptr<std::atomic<bool>> ended;
        };
        std::list<Session> sessions;
        // With all == false it joins only threads whose session has finished, so the list does not
        // grow with old connections.
        auto join = [&sessions](bool all) {
            for (auto it = sessions.begin(); it != sessions.end();) {
                if (!all && !it->ended->load()) {
                    ++it;
                    continue;
                }
                it->thread.join();
                it = sessions.erase(it);
            }
        };
        for (;;) {
            pollfd fds[2] = {{shared->listenFd.get(), POLLIN, 0}, {shared->wakeRead.get(), POLLIN, 0}};
            int r = ::poll(fds, 2, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) break;
            if (!(fds[0].revents & POLLIN)) continue;
            OwnedFd client(::accept4(shared->listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client) continue;
            join(false);
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                // Counted before the thread exists, so stop() cannot see zero while a session is
                // still starting.
                ++shared->sessions;
            }
            auto ended = std::make_shared<std::atomic<bool>>(false);
            try {
                sessions.push_back({std::thread([shared, ended, fd = std::move(client)]() mutable {
                                        runSession(shared, std::move(fd));
                                        ended->store(true);
                                    }),
                                    ended});
            } catch (const std::system_error&) {
                endSession(shared);  // no thread to be had: the connection closes
            }
        }
        // Reached after the stop signal; the session threads see the same signal, so these joins
        // finish.
        join(true);
    });
    return true;
}

void TunnelForwarder::stop() {
    if (!shared_) return;
    char byte = 1;
    // A single byte is enough because the pipe is never drained.
    ssize_t ignored = ::write(shared_->wakeWrite.get(), &byte, 1);
    (void)ignored;
    if (acceptThread_.joinable()) acceptThread_.join();
    // The listener is closed here, not by whichever session thread lets go
    // of the shared state last (that may be after stop() returned): once
    // stop() returns the port refuses, and the same port can be listened on
    // again at once.
    shared_->listenFd.reset();
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        // Waits until every session has called endSession.
        shared_->idle.wait(lock, [this] { return shared_->sessions == 0; });
    }
    shared_.reset();
}

namespace {

// The decrement that brings the count to zero wakes stop().
void endSession(const std::shared_ptr<TunnelForwarder::Shared>& shared) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (--shared->sessions == 0) shared->idle.notify_all();
}

void runSession(std::shared_ptr<TunnelForwarder::Shared> shared, OwnedFd clientFd) {
    NameThisThread("tunnel-session");
    const int wake = shared->wakeRead.get();
    sockaddr_in target;
    OwnedFd peerFd;
    // If the target text does not parse, peerFd stays empty and the session takes the failure
    // path.
    if (toSockaddr(shared->targetHost, shared->targetPort, target)) peerFd = connectTarget(target, wake);
    std::string detail = shared->targetHost + ":" + std::to_string(shared->targetPort);
    if (!peerFd) {
        clientFd.reset();
        if (shared->notify) shared->notify(PG_TUNNEL_EVENT_SESSION_FAIL, detail);
        endSession(shared);
        return;
    }
    if (shared->notify) shared->notify(PG_TUNNEL_EVENT_SESSION_OPEN, detail);
    const int client = clientFd.get();
    const int peer = peerFd.get();

    // Pump both ways until both directions are closed or the mapping stops.
    bool clientOpen = true;  // still reading from the client
    bool peerOpen = true;    // still reading from the peer
    char buffer[32768];
    while (clientOpen || peerOpen) {
        // poll ignores a negative descriptor, so a direction that has ended is no longer watched.
        pollfd fds[3] = {{clientOpen ? client : -1, POLLIN, 0},
                         {peerOpen ? peer : -1, POLLIN, 0},
                         {wake, POLLIN, 0}};
        int r = ::poll(fds, 3, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // On a stop signal, both sockets are closed below, whatever is still in flight.
        if (fds[2].revents) break;
        bool failed = false;
        for (int side = 0; side < 2 && !failed; ++side) {
            if (!fds[side].revents) continue;
            int from = side == 0 ? client : peer;
            int to = side == 0 ? peer : client;
            ssize_t n = ::recv(from, buffer, sizeof(buffer), 0);
            if (n > 0) {
                if (!writeAll(to, buffer, static_cast<size_t>(n), wake)) failed = true;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // This direction ended: pass the end on.
                ::shutdown(to, SHUT_WR);
                if (side == 0) clientOpen = false; else peerOpen = false;
                // A read error, unlike an orderly end, ends the whole session.
                if (n < 0) failed = true;
            }
        }
        if (failed) break;
    }
    // Both sockets are closed before the count drops, so when stop() returns no connection of the
    // mapping is open.
    clientFd.reset();
    peerFd.reset();
    endSession(shared);
}

}  // namespace

}  // namespace qm_tunnel
