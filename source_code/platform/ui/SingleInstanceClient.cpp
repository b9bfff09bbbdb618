// The second instance's side of the single-instance socket: plain blocking
// socket calls with a deadline, usable before any event loop runs.

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/ui/SingleInstance.h"
#include "platform/ui/SingleInstanceShared.h"

namespace si = qm_single_instance;

namespace {

using Clock = std::chrono::steady_clock;

// Closes the descriptor on scope exit, so each early return in exchange releases the socket.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Clamped at 0 because poll waits without limit on a negative time-out.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline. False on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, msLeft(deadline));
        // EINTR repeats the wait with the time still left; a time-out or another error gives
        // false.
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

InstanceHandOff exchange(char kind, const std::string& payload, int timeoutMs,
                         const std::filesystem::path& given) {
    // A non-positive timeoutMs puts the deadline at now, so each wait ends at once.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    const std::filesystem::path dir = si::resolveFolder(given);
    // The client never creates or repairs the folder; a missing one means nobody ever listened
    // there.
    switch (si::checkFolder(dir, false)) {
    case si::FolderState::Missing:
        return InstanceHandOff::NoInstance;
    case si::FolderState::Unsafe:
        return InstanceHandOff::Failed;
    case si::FolderState::Private:
        break;
    }
    const std::filesystem::path path = dir / si::kSocketFileName;
    if (!si::fitsSocketAddress(path)) return InstanceHandOff::Failed;

    // Non-blocking, so connect, send and recv return at once and only waitFor waits, bounded by
    // the deadline.
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (sock.get() < 0) return InstanceHandOff::Failed;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // fitsSocketAddress left a byte spare, and the zeroed addr supplies the terminating NUL.
    std::memcpy(addr.sun_path, path.c_str(), path.native().size());
    for (;;) {
        if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        if (errno == EINTR) continue;
        // No socket file or nobody accepting: the caller may retry while the lock holder is still
        // starting.
        if (errno == ENOENT || errno == ECONNREFUSED) return InstanceHandOff::NoInstance;
        // EAGAIN on a Unix socket connect means the listener's backlog is full; retried every 10
        // ms until the deadline.
        if (errno != EAGAIN || msLeft(deadline) == 0) return InstanceHandOff::Failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // backlog full
    }

    // The folder is private, but make sure the listener is this user too.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(sock.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid())
        return InstanceHandOff::Failed;

    const std::string message = si::frame(kind, payload);
    std::size_t sent = 0;
    while (sent < message.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE signal.
        ssize_t n = ::send(sock.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(sock.get(), POLLOUT, deadline)) return InstanceHandOff::Failed;
            continue;
        }
        // Closed on us: the instance refused the message.
        return (errno == EPIPE || errno == ECONNRESET) ? InstanceHandOff::Refused : InstanceHandOff::Failed;
    }

    // The server writes one byte and disconnects; end of stream or a reset before that byte counts
    // as refused.
    for (;;) {
        if (!waitFor(sock.get(), POLLIN, deadline)) return InstanceHandOff::Failed;
        unsigned char answer = 0;
        ssize_t n = ::recv(sock.get(), &answer, 1, 0);
        if (n == 1) return answer == si::kAnswerReceived ? InstanceHandOff::Received : InstanceHandOff::Refused;
        if (n == 0) return InstanceHandOff::Refused;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return errno == ECONNRESET ? InstanceHandOff::Refused : InstanceHandOff::Failed;
    }
}

}  // namespace

InstanceHandOff HandFolderToRunningInstance(const std::string& folderUtf8, int timeoutMs,
                                            const std::filesystem::path& folder) {
    // Checks the body as the server will, so a path it would refuse fails here without connecting.
    if (!si::isValidBody((std::string(1, si::kKindFolder) + folderUtf8).data(), folderUtf8.size() + 1))
        return InstanceHandOff::Failed;
    // The body is the kind byte plus the path, so the path may be at most
    // kSingleInstanceMaxMessage − 1 bytes.
    if (folderUtf8.size() + 1 > kSingleInstanceMaxMessage) return InstanceHandOff::Failed;
    return exchange(si::kKindFolder, folderUtf8, timeoutMs, folder);
}

InstanceHandOff AskRunningInstanceToActivate(int timeoutMs, const std::filesystem::path& folder) {
    return exchange(si::kKindActivate, std::string(), timeoutMs, folder);
}
