/*
 * Runs the first instance's side of the single-instance socket. listen() resolves and checks the
 * private folder, takes a non-blocking exclusive flock on the lock file, removes any stale socket
 * file and starts a QLocalServer. close() undoes all of this and runs at the start of every
 * listen() and in the destructor. A new connection goes to acceptPending, which refuses peers of
 * another user and arms a time-out. It then goes to onReadable, which waits for a whole
 * length-prefixed frame, checks it, calls the matching handler and passes the result to answer.
 */
#include "platform/ui/SingleInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include "platform/ui/SingleInstanceShared.h"

namespace si = qm_single_instance;

namespace {

// A peer gets this long to send its message.
constexpr int kPeerTimeoutMs = 5000;
// Dynamic property set on a socket once its one answer byte is decided; anything that arrives
// later is drained and ignored.
const char* const kAnsweredProperty = "qmAnswered";

// Asks the kernel (SO_PEERCRED) for the connecting process's uid and compares it with this
// process's effective uid; no descriptor or a failed query counts as another user.
bool peerIsThisUser(QLocalSocket* socket) {
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0) return false;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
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
    // lstat does not follow links, so a link is seen as itself.
    if (S_ISLNK(st.st_mode)) return name + " is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return name + " is not a folder";
    if (st.st_uid != ::geteuid())
        return name + " belongs to another user (uid " + std::to_string(st.st_uid) + ", this user is " +
               std::to_string(::geteuid()) + ")";
    // What remains is a real folder of this user whose permissions could not be narrowed to 0700.
    return name + " is open to other users and cannot be made private";
}

}  // namespace

SingleInstanceServer::SingleInstanceServer(Handlers handlers) : handlers_(std::move(handlers)) {}

SingleInstanceServer::~SingleInstanceServer() {
    close();
}

SingleInstanceServer::ListenResult SingleInstanceServer::listen(const std::filesystem::path& folder) {
    // A second listen on the same object first gives up the previous lock and socket.
    close();
    failure_.clear();
    const std::filesystem::path dir = si::resolveFolder(folder);
    if (si::checkFolder(dir, true) != si::FolderState::Private) {
        failure_ = whyUnusable(dir);
        return ListenResult::Failed;
    }
    const std::filesystem::path socketPath = dir / si::kSocketFileName;
    // Checked before the lock is taken, so an overlong path never leaves a lock held.
    if (!si::fitsSocketAddress(socketPath)) {
        failure_ = "the path of the instance socket " + socketPath.string() + " is too long";
        return ListenResult::Failed;
    }

    // The lock decides who is first; it dies with its process, so a crashed
    // instance leaves nothing that blocks the next one.
    const std::filesystem::path lockPath = dir / si::kLockFileName;
    // O_NOFOLLOW refuses a link put in place of the lock file; O_CLOEXEC keeps child processes
    // from inheriting the descriptor and with it the lock.
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        const int error = errno;
        failure_ = "the lock file " + lockPath.string() + " cannot be opened: " + std::strerror(error);
        return ListenResult::Failed;
    }
    // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK, which means another
    // instance runs.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFd_);
        lockFd_ = -1;
        if (error == EWOULDBLOCK) return ListenResult::AlreadyRunning;
        failure_ = "the lock file " + lockPath.string() + " cannot be locked: " + std::strerror(error);
        return ListenResult::Failed;
    }

    // Whatever socket file is there belongs to an instance that is gone.
    const QString name = QFile::decodeName(socketPath.c_str());
    // Only reached while holding the lock, so the file removed cannot belong to a live listener.
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        failure_ = "the instance socket " + socketPath.string() + " cannot be made: " + server_->errorString().toStdString();
        server_.reset();
        ::close(lockFd_);
        lockFd_ = -1;
        return ListenResult::Failed;
    }
    ::chmod(socketPath.c_str(), 0600);
    socketPath_ = socketPath;
    // The lambda captures this; the connection ends with server_, which close() resets before this
    // object is destroyed.
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { acceptPending(); });
    return ListenResult::Listening;
}

void SingleInstanceServer::close() {
    // The socket file goes before the lock, so a successor never loses its
    // own socket to this clean-up.
    if (server_ != nullptr) {
        server_->close();
        server_.reset();
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    socketPath_.clear();
}

void SingleInstanceServer::acceptPending() {
    // One newConnection signal may stand for several queued connections, so all are taken.
    while (server_ != nullptr && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        if (socket == nullptr) break;
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The timer is a child of the socket and dies with it; a socket still alive after 5000 ms
        // is aborted, whatever it has sent.
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket] { socket->abort(); });
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { onReadable(socket); });
        // Bytes that arrived before readyRead was connected raise no further signal.
        if (socket->bytesAvailable() > 0) onReadable(socket);
    }
}

void SingleInstanceServer::onReadable(QLocalSocket* socket) {
    if (socket->property(kAnsweredProperty).toBool()) {
        socket->readAll();
        return;
    }
    // peek leaves the length in the buffer until the whole frame is there.
    if (socket->bytesAvailable() < 4) return;
    const QByteArray head = socket->peek(4);
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    // Big-endian: bytes 00 00 00 05 give 5, an "F" and a four-byte path.
    const quint32 length = (quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | quint32(h[3]);
    if (length == 0 || length > kSingleInstanceMaxMessage) {
        answer(socket, false);
        return;
    }
    // Example: length 5 needs 9 bytes available; until then wait for the next readyRead.
    if (socket->bytesAvailable() < qint64(4) + length) return;
    socket->read(4);
    const QByteArray body = socket->read(length);
    socket->setProperty(kAnsweredProperty, true);  // a nested event loop in a handler may read again

    bool received = false;
    if (si::isValidBody(body.constData(), static_cast<std::size_t>(body.size()))) {
        // A handler's nested event loop may delete the socket; then no answer is written.
        QPointer<QLocalSocket> alive(socket);
        if (body[0] == si::kKindActivate) {
            received = handlers_.onActivate ? handlers_.onActivate() : false;
        } else {
            const std::string folder(body.constData() + 1, static_cast<std::size_t>(body.size() - 1));
            received = handlers_.onFolder ? handlers_.onFolder(folder) : false;
        }
        if (alive.isNull()) return;
    }
    answer(socket, received);
}

void SingleInstanceServer::answer(QLocalSocket* socket, bool received) {
    socket->setProperty(kAnsweredProperty, true);
    const char byte = static_cast<char>(received ? si::kAnswerReceived : si::kAnswerRefused);
    socket->write(&byte, 1);
    socket->flush();
    // Disconnecting fires disconnected, whose deleteLater frees the socket.
    socket->disconnectFromServer();
}
