#pragma once
// One running client per user, and the hand-off of a folder from a second
// start (the folder context-menu entry) to the running client.
//
// The first instance holds a lock file and listens on a local socket, both
// in a private folder of the user (mode 0700; the socket itself is for the
// user only): $XDG_RUNTIME_DIR/QuillMere, or "run" in the application data
// folder when there is no runtime folder. A socket file left by a crashed
// instance is taken over, because the lock died with that process.
//
// A second instance connects and sends one message: a 4-byte big-endian
// length, then that many bytes: "F" and the folder path in UTF-8, or "A"
// alone (bring the running client to the front). It gets one byte back:
// 1 received, 0 refused. A peer of another user is refused unread, and so
// is any message that is too long, empty, of an unknown kind, not UTF-8, or
// holds a NUL byte.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

// Largest message body a running instance accepts.
constexpr unsigned kSingleInstanceMaxMessage = 64 * 1024;

// The private folder of the lock and the socket (not created).
std::filesystem::path SingleInstanceFolder();

class SingleInstanceServer {
public:
    struct Handlers {
        // A folder handed over by a second instance. True when taken; the
        // second instance is told so.
        std::function<bool(const std::string& folderUtf8)> onFolder;
        // A second instance without a folder: bring this one to the front.
        std::function<bool()> onActivate;
    };

    enum class ListenResult {
        Listening,       // this is the first instance
        AlreadyRunning,  // another instance holds the lock
        Failed,          // the folder is unsafe or the socket cannot be made
    };

    // The handlers run on the thread that owns the server (its Qt event
    // loop) while the event loop runs.
    explicit SingleInstanceServer(Handlers handlers);
    ~SingleInstanceServer();
    SingleInstanceServer(const SingleInstanceServer&) = delete;
    SingleInstanceServer& operator=(const SingleInstanceServer&) = delete;

    // Takes the lock and listens in `folder` (SingleInstanceFolder() when
    // empty), creating the folder when missing.
    ListenResult listen(const std::filesystem::path& folder = {});
    // Stops listening, removes the socket and gives up the lock.
    void close();
    std::filesystem::path socketPath() const { return socketPath_; }
    // Why the last listen() failed, in words for the user ("" otherwise).
    const std::string& failure() const { return failure_; }

private:
    void acceptPending();
    void onReadable(QLocalSocket* socket);
    void answer(QLocalSocket* socket, bool received);

    Handlers handlers_;
    std::unique_ptr<QLocalServer> server_;
    std::filesystem::path socketPath_;
    std::string failure_;
    int lockFd_ = -1;
};

enum class InstanceHandOff {
    Received,    // the running instance took the message
    Refused,     // it answered no, or closed without an answer
    NoInstance,  // nobody listens
    Failed,      // unsafe folder, time-out or another error
};

// Second-instance side. Blocking, no event loop needed; `timeoutMs` bounds
// the whole exchange. `folder` as for SingleInstanceServer::listen.
InstanceHandOff HandFolderToRunningInstance(const std::string& folderUtf8, int timeoutMs = 5000,
                                            const std::filesystem::path& folder = {});
InstanceHandOff AskRunningInstanceToActivate(int timeoutMs = 5000,
                                             const std::filesystem::path& folder = {});
