/*
 * Tests the single-instance server, which listens on a Unix socket inside a per-user folder. The
 * first server to listen takes the socket and a later one gets AlreadyRunning; clients hand over a
 * folder or an activation and get back Received, Refused, NoInstance or Failed. Connections are
 * served from the test thread's Qt event loop, so every client call that needs an answer runs on
 * another thread through whileServing while this thread waits. Raw-socket helpers send
 * length-prefixed messages (four big-endian length bytes, then a kind byte and a body). With them
 * the tests check that malformed input is refused and the server goes on, that a stale socket file
 * is taken over, and that unsafe folders and peers of another user are turned away.
 */
#include "platform/ui/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "UiTestSupport.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Listen = SingleInstanceServer::ListenResult;

namespace {

// The one application object of this test program.
void ensureApp() {
    uitest::App();
}

// Runs `fn` on another thread while this thread's event loop serves the
// server, with a generous limit.
template <class F>
auto whileServing(F fn) -> decltype(fn()) {
    // std::launch::async forces a new thread. A deferred task would run inside get() on this
    // thread, and the event loop the server needs would stand still.
    auto result = std::async(std::launch::async, fn);
    // Polling with a zero timeout lets waitFor keep the event loop turning between checks. When
    // the limit passes, the failure is recorded and get() still waits for the task.
    EXPECT_TRUE(qmtest::waitFor(
        [&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 60000));
    return result.get();
}

// Sends raw bytes (optionally one byte at a time) and returns the answer
// byte, or -1 when the connection closed without one.
int rawExchange(const fs::path& socketPath, const std::string& bytes, bool oneByOne) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy is one byte shorter than sun_path, so the last byte stays zero from addr{} and the
    // path stays terminated.
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        // -2 marks a failed connect, which is kept apart from -1, a connection that closed without
        // an answer.
        return -2;
    }
    if (oneByOne) {
        for (char c : bytes) {
            ::send(fd, &c, 1, MSG_NOSIGNAL);
            // The 2 ms pauses spread the message over many arrivals, so the server has to put it
            // together from partial reads.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    pollfd p{fd, POLLIN, 0};
    int answer = -1;
    // Waits up to 30 s. A timeout, or a close where recv returns 0, leaves the answer at -1.
    if (::poll(&p, 1, 30000) > 0) {
        unsigned char b = 0;
        if (::recv(fd, &b, 1, 0) == 1) answer = b;
    }
    ::close(fd);
    return answer;
}

std::string framed(const std::string& body) {
    const auto n = static_cast<unsigned>(body.size());
    // Length prefix, most significant byte first: a 5-byte body gets 00 00 00 05.
    std::string out{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return out + body;
}

struct Recorder {
    std::vector<std::string> folders;
    int activations = 0;
    // Both handlers return this value, and the client sees it as Received or Refused.
    bool accept = true;
    // Thread of the latest handler call; the test compares it with its own thread.
    std::thread::id thread;
    SingleInstanceServer::Handlers handlers() {
        return {[this](const std::string& f) {
                    folders.push_back(f);
                    thread = std::this_thread::get_id();
                    return accept;
                },
                [this] {
                    ++activations;
                    thread = std::this_thread::get_id();
                    return accept;
                }};
    }
};

struct InstanceDir {
    TempDir dir;
    // The folder is not created here. listen creates it, or a test makes it first when it needs it
    // prepared in a certain way.
    fs::path folder = dir.path() / "QuillMere";
    InstanceDir() { ensureApp(); }
};

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    // The mask keeps the permission bits together with setuid, setgid and sticky, so a value such
    // as 0700 compares directly. lstat reports on a link itself, not its target. If lstat fails,
    // st stays zeroed and the result is 0.
    return st.st_mode & 07777;
}

}  // namespace

TEST(SingleInstance, FirstInstanceGetsFoldersAndActivationsOnItsOwnThread) {
    InstanceDir d;
    {
        // ScopedEnv limits the changed XDG_RUNTIME_DIR to this block; the folder is expected to be
        // QuillMere under it.
        ScopedEnv runtime("XDG_RUNTIME_DIR", d.dir.path().string());
        EXPECT_EQ(SingleInstanceFolder(), d.folder);
    }
    Recorder first, second;
    SingleInstanceServer a(first.handlers()), b(second.handlers());
    ASSERT_EQ(a.listen(d.folder), Listen::Listening);
    EXPECT_EQ(modeOf(d.folder), 0700u);
    EXPECT_EQ(modeOf(a.socketPath()) & 077, 0u);
    // The second server, on the same folder, finds the first one listening and does not take the
    // socket.
    EXPECT_EQ(b.listen(d.folder), Listen::AlreadyRunning);

    // Blanks, CJK, an apostrophe and double quotes check that the path comes through the framing
    // unchanged.
    const std::string folder = "/home/user/照片 2024/it's \"here\"";
    EXPECT_EQ(whileServing([&] { return HandFolderToRunningInstance(folder, 30000, d.folder); }),
              InstanceHandOff::Received);
    EXPECT_EQ(whileServing([&] { return AskRunningInstanceToActivate(30000, d.folder); }),
              InstanceHandOff::Received);
    EXPECT_EQ(first.folders, std::vector<std::string>{folder});
    EXPECT_EQ(first.activations, 1);
    EXPECT_EQ(first.thread, std::this_thread::get_id());

    // With accept false, the handler's answer reaches the client as Refused. b never listened, so
    // its recorder stays empty.
    first.accept = false;
    EXPECT_EQ(whileServing([&] { return HandFolderToRunningInstance("/tmp", 30000, d.folder); }),
              InstanceHandOff::Refused);
    EXPECT_TRUE(second.folders.empty());

    // Once the first is gone the next start becomes the first instance.
    a.close();
    // Nobody listens, so this call needs no event loop and runs directly.
    EXPECT_EQ(AskRunningInstanceToActivate(30000, d.folder), InstanceHandOff::NoInstance);
    ASSERT_EQ(b.listen(d.folder), Listen::Listening);
    EXPECT_EQ(whileServing([&] { return HandFolderToRunningInstance("/data", 30000, d.folder); }),
              InstanceHandOff::Received);
    EXPECT_EQ(second.folders, std::vector<std::string>{"/data"});
}

TEST(SingleInstance, StaleSocketOfACrashedInstanceIsTakenOver) {
    InstanceDir d;
    ASSERT_EQ(::mkdir(d.folder.c_str(), 0700), 0);
    const fs::path sockPath = d.folder / "instance.sock";
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, sockPath.c_str(), sizeof addr.sun_path - 1);
        // Binding creates the socket file. Closing the socket without listening leaves a file that
        // no one accepts on, as after a crash.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);  // the file stays, nobody listens
    }
    ASSERT_TRUE(fs::exists(sockPath));
    EXPECT_EQ(HandFolderToRunningInstance("/x", 30000, d.folder), InstanceHandOff::NoInstance);

    Recorder r;
    SingleInstanceServer s(r.handlers());
    // listen takes over the leftover file, and the next hand-over reaches the new server.
    ASSERT_EQ(s.listen(d.folder), Listen::Listening);
    EXPECT_EQ(whileServing([&] { return HandFolderToRunningInstance("/x", 30000, d.folder); }),
              InstanceHandOff::Received);
    EXPECT_EQ(r.folders, std::vector<std::string>{"/x"});
}

TEST(SingleInstance, MalformedMessagesAreRefusedAndTheServerGoesOn) {
    InstanceDir d;
    Recorder r;
    SingleInstanceServer s(r.handlers());
    ASSERT_EQ(s.listen(d.folder), Listen::Listening);
    const fs::path path = s.socketPath();

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"oversized length", std::string("\xFF\xFF\xFF\xFF", 4) + "F/x"},
        {"just over the limit", framed("F" + std::string(kSingleInstanceMaxMessage, 'a'))},
        {"empty body", std::string(4, '\0')},
        {"plain text", "hello there, instance"},
        {"unknown kind", framed("X/home")},
        {"activate with extra bytes", framed("Ajunk")},
        {"folder without path", framed("F")},
        {"not UTF-8", framed("F/home/\xFF\xFE")},
        {"overlong UTF-8 slash", framed("F/home\xC0\xAF..")},
        {"NUL inside", framed(std::string("F/ho\0me", 7))},
    };
    for (const auto& c : cases) {
        int answer = whileServing([&] { return rawExchange(path, c.bytes, false); });
        // A refusal byte of 0 or a close without an answer are both accepted; the server still has
        // to serve the well-formed message sent at the end.
        EXPECT_TRUE(answer == 0 || answer == -1) << c.what << ": " << answer;
    }
    // A peer that sends half a message and leaves.
    whileServing([&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::send(fd, "\0\0\0\x10" "F/ha", 8, MSG_NOSIGNAL);
        ::close(fd);
        return 0;
    });
    EXPECT_TRUE(r.folders.empty());
    EXPECT_EQ(r.activations, 0);

    // A well-formed message trickling in byte by byte still gets through.
    EXPECT_EQ(whileServing([&] { return rawExchange(path, framed("F/home/ok"), true); }), 1);
    EXPECT_EQ(r.folders, std::vector<std::string>{"/home/ok"});
}

TEST(SingleInstance, UnsafeFoldersAreNotUsed) {
    InstanceDir d;
    Recorder r;
    SingleInstanceServer s(r.handlers());

    // A link in place of the folder is refused on both sides.
    fs::create_directories(d.dir.path() / "elsewhere");
    // A symlink takes the folder's place and points at another directory.
    fs::create_directory_symlink(d.dir.path() / "elsewhere", d.folder);
    EXPECT_EQ(s.listen(d.folder), Listen::Failed);
    EXPECT_EQ(HandFolderToRunningInstance("/x", 30000, d.folder), InstanceHandOff::Failed);
    fs::remove(d.folder);

    // A folder of ours that others could enter is narrowed to 0700.
    ASSERT_EQ(::mkdir(d.folder.c_str(), 0777), 0);
    ::chmod(d.folder.c_str(), 0777);
    // The client refuses a folder that others can enter, while listen narrows it to 0700 and goes
    // on listening.
    EXPECT_EQ(HandFolderToRunningInstance("/x", 30000, d.folder), InstanceHandOff::Failed);
    EXPECT_EQ(s.listen(d.folder), Listen::Listening);
    EXPECT_EQ(modeOf(d.folder), 0700u);
}

TEST(SingleInstance, PeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    InstanceDir d;
    Recorder r;
    SingleInstanceServer s(r.handlers());
    ASSERT_EQ(s.listen(d.folder), Listen::Listening);
    // Open the way on purpose, so only the peer check stands in between.
    ::chmod(d.dir.path().c_str(), 0755);
    ::chmod(d.folder.c_str(), 0755);
    ::chmod(s.socketPath().c_str(), 0777);
    const std::string message = framed("F/home/other");
    const std::string path = s.socketPath().string();

    pid_t child = ::fork();
    if (child == 0) {
        // Only plain system calls here.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The zeroed addr{} supplies the terminator after the copied path.
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(2);
        ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        unsigned char b = 0;
        ::_exit(::recv(fd, &b, 1, 0) == 1 && b == 1 ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    // waitpid with WNOHANG returns 0 while the child still runs.
    ASSERT_TRUE(qmtest::waitFor([&] { return ::waitpid(child, &status, WNOHANG) != 0; }, 60000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: accepted, 2: could not connect, 3: could not switch user";
    EXPECT_TRUE(r.folders.empty());
}
