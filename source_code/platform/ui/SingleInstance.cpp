#include "platform/ui/SingleInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <QSocketNotifier>
#include <QTimer>

#include "platform/ui/SingleInstanceShared.h"

namespace si = qm_single_instance;

namespace {

// A peer gets this long to send its message.
constexpr int kPeerTimeoutMs = 5000;

bool peerIsThisUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid();
}

// Why `dir` is no private folder of this user (checkFolder said so).
std::string whyUnusable(const std::filesystem::path& dir) {
    const std::string name = "the instance folder " + dir.string();
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        const int error = errno;
        return name + " cannot be used: " + std::strerror(error);
    }
    if (S_ISLNK(st.st_mode)) return name + " is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return name + " is not a folder";
    if (st.st_uid != ::geteuid())
        return name + " belongs to another user (uid " + std::to_string(st.st_uid) + ", this user is " +
               std::to_string(::geteuid()) + ")";
    return name + " is open to other users and cannot be made private";
}

}  // namespace

// A second instance being served: its socket, what it sent so far, and
// whether it was answered (a nested event loop in a handler may see it
// readable again).
struct SingleInstanceServer::Peer {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QTimer> deadline;
    std::string received;
    bool answered = false;
};

SingleInstanceServer::SingleInstanceServer(Handlers handlers) : handlers_(std::move(handlers)) {}

SingleInstanceServer::~SingleInstanceServer() {
    close();
}

SingleInstanceServer::ListenResult SingleInstanceServer::listen(const std::filesystem::path& folder) {
    close();
    failure_.clear();
    const std::filesystem::path dir = si::resolveFolder(folder);
    if (si::checkFolder(dir, true) != si::FolderState::Private) {
        failure_ = whyUnusable(dir);
        return ListenResult::Failed;
    }
    const std::filesystem::path socketPath = dir / si::kSocketFileName;
    if (!si::fitsSocketAddress(socketPath)) {
        failure_ = "the path of the instance socket " + socketPath.string() + " is too long";
        return ListenResult::Failed;
    }

    // The lock decides who is first; it dies with its process, so a crashed
    // instance leaves nothing that blocks the next one.
    const std::filesystem::path lockPath = dir / si::kLockFileName;
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        const int error = errno;
        failure_ = "the lock file " + lockPath.string() + " cannot be opened: " + std::strerror(error);
        return ListenResult::Failed;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFd_);
        lockFd_ = -1;
        if (error == EWOULDBLOCK) return ListenResult::AlreadyRunning;
        failure_ = "the lock file " + lockPath.string() + " cannot be locked: " + std::strerror(error);
        return ListenResult::Failed;
    }

    // Whatever socket file is there belongs to an instance that is gone.
    ::unlink(socketPath.c_str());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, SOMAXCONN) != 0) {
        const int error = errno;
        failure_ = "the instance socket " + socketPath.string() + " cannot be made: " + std::strerror(error);
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        ::close(lockFd_);
        lockFd_ = -1;
        return ListenResult::Failed;
    }
    ::chmod(socketPath.c_str(), 0600);
    socketPath_ = socketPath;
    listening_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    QObject::connect(listening_.get(), &QSocketNotifier::activated, listening_.get(), [this] { acceptPending(); });
    return ListenResult::Listening;
}

void SingleInstanceServer::close() {
    // The socket file goes before the lock, so a successor never loses its
    // own socket to this clean-up.
    while (!peers_.empty()) drop(peers_.back());
    if (listenFd_ >= 0) {
        listening_.reset();
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(socketPath_.c_str());
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    socketPath_.clear();
}

void SingleInstanceServer::acceptPending() {
    while (listenFd_ >= 0) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;  // none left
        }
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        auto peer = std::make_shared<Peer>();
        peer->fd = fd;
        std::weak_ptr<Peer> weak = peer;
        peer->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(peer->readable.get(), &QSocketNotifier::activated, peer->readable.get(), [this, weak] {
            if (auto p = weak.lock()) onReadable(p);
        });
        peer->deadline = std::make_unique<QTimer>();
        peer->deadline->setSingleShot(true);
        QObject::connect(peer->deadline.get(), &QTimer::timeout, peer->deadline.get(), [this, weak] {
            if (auto p = weak.lock()) drop(p);
        });
        peer->deadline->start(kPeerTimeoutMs);
        peers_.push_back(peer);
        onReadable(peer);
    }
}

void SingleInstanceServer::drop(const std::shared_ptr<Peer>& peer) {
    const std::shared_ptr<Peer> keep = peer;  // the reference may be the list's own
    peers_.erase(std::remove(peers_.begin(), peers_.end(), keep), peers_.end());
    if (keep->fd < 0) return;
    // The notifier and the timer go later: one of them may be calling.
    keep->readable->setEnabled(false);
    keep->readable.release()->deleteLater();
    keep->deadline->stop();
    keep->deadline.release()->deleteLater();
    ::close(keep->fd);
    keep->fd = -1;
}

void SingleInstanceServer::onReadable(const std::shared_ptr<Peer>& peer) {
    char buf[4096];
    for (;;) {
        if (peer->fd < 0) return;
        const ssize_t n = ::recv(peer->fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;  // nothing more for now
        if (n == 0) {      // the peer is gone
            drop(peer);
            return;
        }
        // After the answer whatever comes is read and let go.
        if (!peer->answered && peer->received.size() <= 4 + std::size_t{kSingleInstanceMaxMessage})
            peer->received.append(buf, static_cast<std::size_t>(n));
    }
    if (peer->answered || peer->received.size() < 4) return;
    const auto* h = reinterpret_cast<const unsigned char*>(peer->received.data());
    const std::uint32_t length = (std::uint32_t(h[0]) << 24) | (std::uint32_t(h[1]) << 16) |
                                 (std::uint32_t(h[2]) << 8) | std::uint32_t(h[3]);
    if (length == 0 || length > kSingleInstanceMaxMessage) {
        answer(peer, false);
        return;
    }
    if (peer->received.size() < std::size_t{4} + length) return;
    const std::string body = peer->received.substr(4, length);
    peer->answered = true;  // a nested event loop in a handler may read again

    bool received = false;
    if (si::isValidBody(body.data(), body.size())) {
        const std::shared_ptr<Peer> keep = peer;
        if (body[0] == si::kKindActivate) {
            received = handlers_.onActivate ? handlers_.onActivate() : false;
        } else {
            received = handlers_.onFolder ? handlers_.onFolder(body.substr(1)) : false;
        }
        if (keep->fd < 0) return;  // dropped meanwhile (its time ran out, or the server closed)
    }
    answer(peer, received);
}

void SingleInstanceServer::answer(const std::shared_ptr<Peer>& peer, bool received) {
    peer->answered = true;
    const char byte = static_cast<char>(received ? si::kAnswerReceived : si::kAnswerRefused);
    ssize_t sent;
    do {
        sent = ::send(peer->fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    drop(peer);
}
