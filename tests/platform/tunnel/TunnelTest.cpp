#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "net/P2pTunnel.h"
#include "net/WinHttpClient.h"
#include "peers/DeadPort.h"
#include "peers/RawListener.h"
#include "peers/SimCloud.h"
#include "peers/SimDevice.h"
#include "peers/SimSecrets.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"
#include "support/PollUntil.h"
#include "support/Slurp.h"

namespace {

// A peer-side service: greets every connection, then echoes what it gets.
class EchoPeer {
public:
    // Used as the peer's service target in registerPeer.
    std::string address() const { return listener_.address(); }

private:
    // Runs for each accepted connection. The greeting is exactly 16 bytes, matching the
    // readExactly(…, 16) checks, and the echo loop ends on EOF or error.
    qmsim::RawListener listener_{[](int c) {
        ::send(c, "hello-from-peer\n", 16, MSG_NOSIGNAL);
        char buf[16384];
        for (;;) {
            ssize_t n = ::recv(c, buf, sizeof(buf), 0);
            if (n <= 0) break;
            ::send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
        }
    }};
};

// Returns -1 on a refused connect, which tests use as proof that a port is closed. The 30 s
// receive timeout keeps readExactly and closedByPeer from blocking forever.
int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    return fd;
}

// Reads exactly n bytes (or until the peer closes / 30 s pass).
std::string readExactly(int fd, size_t n) {
    std::string out;
    char buf[16384];
    while (out.size() < n) {
        // Asking for at most the bytes still missing means no byte past n is consumed, so later
        // reads on the same socket stay aligned.
        ssize_t got = ::recv(fd, buf, std::min(sizeof(buf), n - out.size()), 0);
        // A short result from EOF, error or timeout shows up as a mismatch in the caller's
        // comparison.
        if (got <= 0) break;
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

// True when the connection ends (EOF or reset) within 30 s.
bool closedByPeer(int fd) {
    char c;
    ssize_t n = ::recv(fd, &c, 1, 0);
    // A data byte gives 1 and so false; only EOF or an error gives true.
    return n <= 0;
}

class TunnelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cloud must run first because its port goes into SvrAddr below.
        ASSERT_TRUE(cloud.start());
        // The pid in the folder name keeps test processes running at once out of each other's
        // files.
        dir = std::filesystem::temp_directory_path() / ("qm_tunnel_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        writeConfig("(Type){P2P}(DevID){123456}(SvrAddr){127.0.0.1:" + std::to_string(cloud.port()) + "}\n");
        ::setenv("QUILLMERE_TUNNEL_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        // Called before the folder is removed, so the tunnel stops even when the test failed part
        // way.
        stopP2pTunnel();
        ::unsetenv("QUILLMERE_TUNNEL_DIR");
        std::filesystem::remove_all(dir);
    }
    void writeConfig(const std::string& text) {
        std::ofstream(dir / P2P_TUNNEL_CONFIG_FILE, std::ios::binary | std::ios::trunc) << text;
    }
    // pending is the number of lookups the cloud answers as pending before it gives the real type;
    // with 2, the first two lookups are pending and the third returns the type.
    void registerPeer(const std::string& id, const std::string& target, unsigned type = 0x80, int pending = 0) {
        qmsim::SimPeer peer;
        peer.peerId = id;
        peer.type = type;
        peer.pendingQueries = pending;
        peer.services["127.0.0.1:18315"] = target;
        cloud.registerPeer(peer);
    }

    qmsim::SimCloud cloud;
    std::filesystem::path dir;
};

// Only the first complete (DevID){…} item is replaced. An empty id, a missing item or an unclosed
// brace leaves the text unchanged.
TEST(TunnelConfig, SetTunnelDevIdReplacesOnlyTheDevIdItem) {
    struct Case {
        const char* text;
        const char* id;
        const char* expected;
    } cases[] = {
        {"a(DevID){123456}b", "quillmere_pc_1700000000", "a(DevID){quillmere_pc_1700000000}b"},
        {"(DevID){}(SvrAddr){h:1}", "x", "(DevID){x}(SvrAddr){h:1}"},
        {"a(DevID){123456}b", "", "a(DevID){123456}b"},
        {"(Type){P2P}", "x", "(Type){P2P}"},
        {"(DevID){open", "x", "(DevID){open"},
        {"(DevID){1}(DevID){2}", "x", "(DevID){x}(DevID){2}"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        setTunnelDevId(text, c.id);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST_F(TunnelTest, StartLogsThisPcInWithItsPeerId) {
    ASSERT_TRUE(startP2pTunnel());
    std::string self = getP2pLocalPeerId();
    // rfind at position 0 is a prefix test.
    EXPECT_EQ(self.rfind("quillmere_pc_", 0), 0u);
    EXPECT_GT(self.size(), std::string("quillmere_pc_").size());
    auto peers = cloud.loggedInPeers();
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0], self);
}

// The tunnel's lines (start, peer lookups, connects, its own log) go to the
// day log of the data folder; nothing reaches the terminal.
TEST_F(TunnelTest, ItsLinesGoToTheDayLogAndNothingToTheTerminal) {
    const std::filesystem::path home = dir / "home";
    std::filesystem::create_directories(home);
    const char* before = std::getenv("QUILLMERE_HOME");
    const std::string kept = before ? before : "";
    ::setenv("QUILLMERE_HOME", home.c_str(), 1);
    // Closing the day log makes the next line open a file under the new QUILLMERE_HOME.
    CloseDayLogForTesting();
    EchoPeer echo;
    registerPeer("dev-log", echo.address());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool started = startP2pTunnel();
    getP2pPeerInfo("dev-log");
    std::string client;
    // Port 0 lets the system choose; client receives the address actually bound, which the log
    // must name.
    const int added = addP2pConnect("dev-log", "127.0.0.1:18315", "127.0.0.1:0", &client);
    deleteP2pConnect("dev-log", "127.0.0.1:18315", "127.0.0.1:0");
    stopP2pTunnel();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Closed again before slurp so the file read holds every line written.
    CloseDayLogForTesting();
    const std::string day = slurp(std::filesystem::path(WideToUtf8(GetLogFilePath())));
    EXPECT_EQ(std::filesystem::path(WideToUtf8(GetLogFilePath())).parent_path(), home);
    // The environment is restored before any ASSERT can return early and leave QUILLMERE_HOME
    // pointing into a folder TearDown deletes.
    if (before) ::setenv("QUILLMERE_HOME", kept.c_str(), 1);
    else ::unsetenv("QUILLMERE_HOME");
    ASSERT_TRUE(started);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_NE(day.find("tunnel starting as peer quillmere_pc_"), std::string::npos) << day;
    EXPECT_NE(day.find("peer id: dev-log"), std::string::npos) << day;
    EXPECT_NE(day.find("The connect's local client addr: " + client), std::string::npos) << day;
}

TEST_F(TunnelTest, StartFailsWithoutAUsableConfiguration) {
    std::filesystem::remove(dir / P2P_TUNNEL_CONFIG_FILE);
    EXPECT_FALSE(startP2pTunnel());
    // The 300 spaces push the config past 256 bytes.
    writeConfig("(DevID){1}(SvrAddr){127.0.0.1:1}" + std::string(300, ' '));  // does not fit 256 bytes
    EXPECT_FALSE(startP2pTunnel());
    // After stop the cloud's old port still goes into the config, so the address parses but
    // nothing answers.
    cloud.stop();  // rendezvous unreachable
    writeConfig("(DevID){1}(SvrAddr){127.0.0.1:" + std::to_string(cloud.port()) + "}");
    EXPECT_FALSE(startP2pTunnel());
    // With no started tunnel, a mapping request fails.
    EXPECT_NE(addP2pConnect("peer", "127.0.0.1:18315", "127.0.0.1:0"), 0);
}

TEST_F(TunnelTest, PeerInfoReportsPendingThenReachable) {
    ASSERT_TRUE(startP2pTunnel());
    registerPeer("dev-a", "127.0.0.1:1", 0x81, 2);
    EXPECT_EQ(getP2pPeerInfo("dev-a").type, PG_TUNNEL_PEER_TYPE_PENDING);
    EXPECT_EQ(getP2pPeerInfo("dev-a").type, PG_TUNNEL_PEER_TYPE_PENDING);
    P2pPeerInfo info = getP2pPeerInfo("dev-a");
    EXPECT_EQ(info.type, 0x81u);
    EXPECT_STREQ(info.peerId, "dev-a");
    // Pins the struct's layout size at 452 bytes.
    EXPECT_EQ(sizeof(P2pPeerInfo), 452u);

    P2pPeerInfo unknown = getP2pPeerInfo("nobody");
    EXPECT_EQ(unknown.type, 0u);
    EXPECT_STREQ(unknown.peerId, "");
}

// Rendezvous answers with numbers beyond their fields or nested past any
// real answer read as "unreachable", never as a crash or a wrong peer.
TEST_F(TunnelTest, HostileRendezvousAnswersReadAsUnknownPeers) {
    ASSERT_TRUE(startP2pTunnel());
    // Static so the capture-less endpoint lambda can read it; each case sets it before the lookup.
    static std::string body;
    cloud.addEndpoint("p2p/peer", [](qmsim::SimRequest&, qmsim::SimReply& reply) {
        reply.setRaw(body, "application/json");
    });
    // Nesting 1000 arrays deep.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    std::string deepData = R"({"code":0,"data":{"peerId":"dev-a","type":128,"x":)";
    for (int i = 0; i < 1000; ++i) deepData += R"({"a":)";
    // 1000 closing braces for the nested objects, plus one for data and one for the outer object,
    // gives 1002.
    deepData += "1" + std::string(1000 + 2, '}');
    // Bad codes (too large, beyond 32 bits, fractional, a string), deep nesting and trailing text
    // must each give type 0 and an empty peerId.
    const std::string cases[] = {
        R"({"code":1e10})",
        R"({"code":4294967296,"data":{"peerId":"dev-a","type":128}})",
        R"({"code":0.5,"data":{"peerId":"dev-a","type":128}})",
        R"({"code":"0","data":{"peerId":"dev-a","type":128}})",
        deep,
        deepData,
        R"({"code":0,"data":{"peerId":"dev-a","type":128}} trailing)",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c.substr(0, 80));
        body = c;
        const P2pPeerInfo info = getP2pPeerInfo("dev-a");
        EXPECT_EQ(info.type, 0u);
        EXPECT_STREQ(info.peerId, "");
    }
    // A type beyond 32 bits is no type; the rest of the answer stands.
    body = R"({"code":0,"data":{"peerId":"dev-a","type":4294967424}})";
    P2pPeerInfo info = getP2pPeerInfo("dev-a");
    EXPECT_STREQ(info.peerId, "dev-a");
    EXPECT_EQ(info.type, 0u);
    // An exponent form that is an exact integer is still accepted.
    body = R"({"code":0,"data":{"peerId":"dev-a","type":1.28e2}})";
    EXPECT_EQ(getP2pPeerInfo("dev-a").type, 128u);

    stopP2pTunnel();
    // A login answer with an out-of-range code must make startP2pTunnel fail.
    cloud.addEndpoint("p2p/login", [](qmsim::SimRequest&, qmsim::SimReply& reply) {
        reply.setRaw(std::string(R"({"code":1e10})"), "application/json");
    });
    EXPECT_FALSE(startP2pTunnel());
}

TEST_F(TunnelTest, MappingCarriesBytesBothWaysUntilDeleted) {
    EchoPeer peer;
    registerPeer("dev-echo", peer.address());
    ASSERT_TRUE(startP2pTunnel());
    std::string local;
    ASSERT_EQ(addP2pConnect("dev-echo", "127.0.0.1:18315", "127.0.0.1:0", &local), 0);
    int localPort = std::stoi(local.substr(10));
    ASSERT_GT(localPort, 0);  // the port the system chose, named in the answer

    int a = connectTo(localPort);
    int b = connectTo(localPort);  // two sessions at once
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(readExactly(a, 16), "hello-from-peer\n");
    EXPECT_EQ(readExactly(b, 16), "hello-from-peer\n");
    // 1 MiB with the byte pattern i*131+7, so a lost, repeated or reordered chunk changes the
    // comparison.
    std::string payload(1 << 20, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 131 + 7);
    // Sent from another thread because the echo comes back while the send is still running; one
    // thread doing both could block with all buffers full.
    std::thread writer([&] { ::send(a, payload.data(), payload.size(), MSG_NOSIGNAL); });
    EXPECT_EQ(readExactly(a, payload.size()), payload);
    writer.join();
    ::send(b, "ping", 4, MSG_NOSIGNAL);
    EXPECT_EQ(readExactly(b, 4), "ping");

    // Deleting the mapping closes its sessions and its port.
    EXPECT_NE(deleteP2pConnect("dev-echo", "127.0.0.1:9999", local), 0);  // not that mapping
    ASSERT_EQ(deleteP2pConnect("dev-echo", "127.0.0.1:18315", local), 0);
    EXPECT_TRUE(closedByPeer(a));
    EXPECT_TRUE(closedByPeer(b));
    ::close(a);
    ::close(b);
    // The local port is closed once delete returns.
    EXPECT_LT(connectTo(localPort), 0);
    // A second delete of the same mapping fails.
    EXPECT_NE(deleteP2pConnect("dev-echo", "127.0.0.1:18315", local), 0);

    // The same port mapped again works at once.
    ASSERT_EQ(addP2pConnect("dev-echo", "127.0.0.1:18315", local), 0);
    int again = connectTo(localPort);
    ASSERT_GE(again, 0);
    EXPECT_EQ(readExactly(again, 16), "hello-from-peer\n");
    ::close(again);
    EXPECT_EQ(deleteP2pConnect("dev-echo", "127.0.0.1:18315", local), 0);
}

TEST_F(TunnelTest, MappingsAreRefusedForUnknownPeersServicesAndBusyAddresses) {
    EchoPeer peer;
    registerPeer("dev-echo", peer.address());
    ASSERT_TRUE(startP2pTunnel());
    EXPECT_EQ(addP2pConnect("nobody", "127.0.0.1:18315", "127.0.0.1:0"), PG_TUNNEL_ERR_PEER_UNKNOWN);
    EXPECT_EQ(addP2pConnect("dev-echo", "127.0.0.1:3389", "127.0.0.1:0"), PG_TUNNEL_ERR_NO_SERVICE);
    EXPECT_EQ(addP2pConnect("dev-echo", "127.0.0.1:18315", "nonsense"), PG_TUNNEL_ERR_PARAM);
    EXPECT_EQ(addP2pConnect("dev-echo", "127.0.0.1:18315", "0.0.0.0:0"), PG_TUNNEL_ERR_PARAM);
    std::string local;
    ASSERT_EQ(addP2pConnect("dev-echo", "127.0.0.1:18315", "127.0.0.1:0", &local), 0);
    // A second mapping on an address already mapped is refused.
    EXPECT_EQ(addP2pConnect("dev-echo", "127.0.0.1:18315", local), PG_TUNNEL_ERR_EXISTS);

    {
        // The listener holds its address only inside this block, so binding there gives
        // PG_TUNNEL_ERR_BIND.
        qmsim::RawListener busy([](int) {});
        EXPECT_EQ(addP2pConnect("dev-echo", "127.0.0.1:18315", busy.address()), PG_TUNNEL_ERR_BIND);
    }

    // Stopping the tunnel closes every mapping.
    stopP2pTunnel();
    // Stop closed the mapping's port.
    EXPECT_LT(connectTo(std::stoi(local.substr(10))), 0);
    EXPECT_EQ(addP2pConnect("dev-echo", "127.0.0.1:18315", local), PG_TUNNEL_ERR_NOT_STARTED);
}

TEST_F(TunnelTest, DeletingAMappingDoesNotWaitForAPeerThatStopsReading) {
    // A peer that accepts and never reads.
    qmsim::RawListener stuck(&qmsim::RawListener::holdUnread);
    registerPeer("dev-stuck", stuck.address());
    ASSERT_TRUE(startP2pTunnel());
    std::string local;
    ASSERT_EQ(addP2pConnect("dev-stuck", "127.0.0.1:18315", "127.0.0.1:0", &local), 0);
    int fd = connectTo(std::stoi(local.substr(10)));
    ASSERT_GE(fd, 0);
    // Fill every buffer on the way until the forwarder can write no more.
    std::string block(1 << 16, 's');
    size_t sent = 0;
    // Stops after 50 tries in a row without progress (about 0.5 s of 10 ms sleeps) or after 256
    // MiB (256u << 20), whichever comes first.
    for (int idle = 0; idle < 50 && sent < (256u << 20);) {
        ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            idle = 0;
        } else {
            ++idle;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Runs on another thread so the wait for it can be bounded at 30 s.
    auto deleted = std::async(std::launch::async, [&] { return deleteP2pConnect("dev-stuck", "127.0.0.1:18315", local); });
    ASSERT_EQ(deleted.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(deleted.get(), 0);
    ::close(fd);
}

TEST_F(TunnelTest, ASimulatedDeviceAnswersHttpThroughTheTunnel) {
    qmsim::SimDevice device(qmsim::SimDeviceKind::Hardware, qmsim::kHardwareDeviceId);
    ASSERT_TRUE(device.start());
    registerPeer(qmsim::kHardwarePeerId, "127.0.0.1:" + std::to_string(device.port()));
    ASSERT_TRUE(startP2pTunnel());
    std::string local;
    ASSERT_EQ(addP2pConnect(qmsim::kHardwarePeerId, "127.0.0.1:18315", "127.0.0.1:0", &local), 0);
    const int port = std::stoi(local.substr(10));
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/helloQZ?device_flag=" +
                      qmsim::kHardwareDeviceId + "&platform=DesktopWindows";
    // The URL is plain ASCII, so widening each char keeps it intact.
    WinHttpClient client(std::wstring(url.begin(), url.end()));
    ASSERT_TRUE(client.sendRequest(L"GET"));
    EXPECT_NE(client.getResponseContent().find(L"\"code\":0"), std::wstring::npos);
    EXPECT_EQ(device.requestCount("helloQZ"), 1);
}

TEST_F(TunnelTest, EventsReachTheRegisteredCallback) {
    // Static atomics, because the callback is a capture-less lambda passed as a function pointer
    // and may run on tunnel threads.
    static std::atomic<int> added, opened, failed;
    added = 0;  // a fresh count in every run of the test
    opened = 0;
    failed = 0;
    auto record = [](uint32_t event, const char*) {
        if (event == PG_TUNNEL_EVENT_MAPPING_ADDED) ++added;
        if (event == PG_TUNNEL_EVENT_SESSION_OPEN) ++opened;
        if (event == PG_TUNNEL_EVENT_SESSION_FAIL) ++failed;
    };
    ASSERT_TRUE(startP2pTunnel());
    // Installs record as the event callback through the setter fetched by ordinal.
    reinterpret_cast<PgTunnelCallbackSetFn>(pgTunnelGetProcByOrdinal(23))(record);
    EXPECT_EQ(pgTunnelGetProcByOrdinal(4), nullptr);

    // deadPort refuses connections, so each session to this peer fails.
    registerPeer("dev-gone", "127.0.0.1:" + std::to_string(qmsim::deadPort()));  // refuses
    std::string local;
    ASSERT_EQ(addP2pConnect("dev-gone", "127.0.0.1:18315", "127.0.0.1:0", &local), 0);
    const int port = std::stoi(local.substr(10));
    EXPECT_EQ(added.load(), 1);
    int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(closedByPeer(fd));  // the peer side cannot be reached: the session ends
    ::close(fd);
    // The fail event arrives on another thread, so the test polls for it instead of checking once.
    EXPECT_TRUE(qmtest::pollUntil([&] { return failed.load() != 0; }, std::chrono::seconds(30),
                                  std::chrono::milliseconds(10)));
    EXPECT_EQ(failed.load(), 1);
    EXPECT_EQ(opened.load(), 0);
    // Puts back onP2pTunnelEvent so later tests do not call record.
    reinterpret_cast<PgTunnelCallbackSetFn>(pgTunnelGetProcByOrdinal(23))(&onP2pTunnelEvent);
}

}  // namespace
