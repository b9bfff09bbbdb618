#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "peers/RawListener.h"
#include "platform/tunnel/TunnelForwarder.h"
#include "platform/win/WinThread.h"
#include "support/PollUntil.h"

namespace {

int openDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// A connection to 127.0.0.1:port; -1 with errno when refused.
int dialLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    return fd;
}

// Sends one byte through a connection and reads the echo back.
bool echoes(int fd) {
    char c = 'x';
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return false;
    char back = 0;
    return ::recv(fd, &back, 1, 0) == 1 && back == 'x';
}

}  // namespace

// A start that fails part way (after its wake pipe and listening socket were
// made) leaves no descriptor behind, nor does a stop after a good start.
TEST(TunnelForwarderTest, LeavesNoDescriptorOpenWhenStartFailsOrAfterStop) {
    qmsim::RawListener busy([](int) {});  // its address cannot be listened on
    ASSERT_NE(busy.port(), 0);
    struct Case {
        const char* what;
        std::string host;
        int port;
        bool started;
    };
    const Case cases[] = {
        {"unreadable listen address", "nonsense", 0, false},
        {"address taken", "127.0.0.1", busy.port(), false},
        {"good start, then stop", "127.0.0.1", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = openDescriptors();
        {
            qm_tunnel::TunnelForwarder forwarder;
            EXPECT_EQ(forwarder.start(c.host, c.port, "127.0.0.1", busy.port(), nullptr), c.started);
            forwarder.stop();
        }
        EXPECT_EQ(openDescriptors(), before);
    }
}

// stop() returns only once the port is closed and every thread of the
// mapping joined, also while sessions were running: the next connection is
// refused at once, and a mapping made again on the same port listens and
// carries bytes at once. Many rounds, because a listener closed late by the
// last session shows only now and then.
TEST(TunnelForwarderTest, StopClosesThePortBeforeItReturnsAndThePortCanBeUsedAgainAtOnce) {
    qmsim::RawListener echo([](int fd) {
        char buf[256];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0 || ::send(fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return;
        }
    });
    ASSERT_NE(echo.port(), 0);
    int port = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        qm_tunnel::TunnelForwarder forwarder;
        ASSERT_TRUE(forwarder.start("127.0.0.1", port, "127.0.0.1", echo.port(), nullptr));
        port = forwarder.listenPort();
        const int a = dialLoopback(port);
        const int b = dialLoopback(port);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        EXPECT_TRUE(echoes(a));
        EXPECT_TRUE(echoes(b));
        forwarder.stop();
        // (Joined threads leave the kernel's list a moment later.)
        EXPECT_TRUE(qmtest::pollUntil([] {
            for (const std::string& name : OtherThreadsOfProcess())
                if (name.rfind("tunnel-", 0) == 0) return false;
            return true;
        })) << "a thread of the mapping outlived its stop";
        const int late = dialLoopback(port);
        const int why = errno;
        EXPECT_LT(late, 0) << "the port still accepted after stop()";
        if (late >= 0) ::close(late);
        else EXPECT_EQ(why, ECONNREFUSED);
        ::close(a);
        ::close(b);
        if (HasFailure()) break;
    }
}
