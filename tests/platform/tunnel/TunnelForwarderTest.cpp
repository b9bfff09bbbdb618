#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "peers/RawListener.h"
#include "platform/tunnel/TunnelForwarder.h"

namespace {

int openDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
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
