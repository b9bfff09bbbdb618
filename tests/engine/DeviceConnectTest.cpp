// Connecting to simulated devices over the local channel, the internet
// channel and the tunnel, and the failures on the way.

#include <atomic>
#include <deque>
#include <random>
#include <thread>

#include "ProcessSim.h"
#include "engine/FileServiceRecords.h"
#include "quillmerecommon/TextConvert.h"

using namespace simtest;

namespace {

// Tests connecting to simulated devices of both kinds, hardware and PC-hosted, over the local
// channel, the internet channel and the tunnel. It also covers unbound devices, cut-off answers,
// offline devices, cloud errors, a token renewal shared by several requests, and a forced logout.
// uniqueSuffix joins the process id and a counter, so each device made gets a fresh id within a
// run and across runs. The fixture logs in only when no token is held. It keeps every device in a
// deque, so references returned by bound stay valid as more are added, and after each test it
// waits for the engine to go idle. connectAndWait starts a connection and returns the first final
// state for that device: connected, connect error or offline.
std::string uniqueSuffix() {
    static std::atomic<int> n{0};
    return std::to_string(getpid()) + "x" + std::to_string(n++);
}

class DeviceConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        world().cloud.clearFaults();
        // An earlier test may have ended the session, so the fixture logs in again only when
        // needed rather than on every test.
        if (ph().getToken().empty()) {
            ASSERT_TRUE(login());
        }
        // Cleared after any login, so login notifications are not counted by the test.
        recorder().clear();
    }
    void TearDown() override {
        EXPECT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
        for (ExtraDevice& d : devices_) keepAlive(d);
    }
    static ProcessHelper& ph() { return ProcessHelper::getInstance(); }

    // The device is announced to the cloud, optionally with a given cloud port, and the device
    // list is refreshed, so the engine knows the device before any connect.
    ExtraDevice& bound(bool pc, int cloudPort = 0) {
        devices_.push_back(makeDevice(pc, uniqueSuffix()));
        ExtraDevice& d = devices_.back();
        announce(d, cloudPort);
        EXPECT_TRUE(refreshDeviceList());
        return d;
    }
    std::deque<ExtraDevice> devices_;
    // Connects and waits for the device's final state message.
    Delivery connectAndWait(const std::string& id) {
        connect(id);
        Delivery found;
        // The predicate rescans every delivery each time. It skips other devices and stops at this
        // device's first final state in delivery order.
        recorder().waitFor([&](const std::vector<Delivery>& items) {
            for (const Delivery& d : items) {
                if (d.deviceId != id) continue;
                if (d.taskId == TASK_DEVICE_CONNECTED || d.taskId == TASK_DEVICE_CONNECT_ERROR ||
                    d.taskId == TASK_DEVICE_OFFLINE) {
                    found = d;
                    return true;
                }
            }
            return false;
        });
        // If the wait times out, found stays default-constructed, and the caller's taskId check
        // then fails.
        return found;
    }
};

TEST_F(DeviceConnectTest, BothKindsConnectOverTheLocalChannel) {
    // Each kind gets a new device, so the second pass does not see the first pass's state.
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        ExtraDevice& d = bound(pc);
        Delivery last = connectAndWait(d.id);
        ASSERT_EQ(last.taskId, TASK_DEVICE_CONNECTED);
        // Storage information first, then connected; no "connecting" on a
        // first attempt.
        auto items = recorder().all();
        // The index of the first storage-info message and the first connected message for this
        // device. -1 means none was seen.
        int storage = -1, connected = -1;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            if (items[i].deviceId != d.id) continue;
            if (items[i].taskId == TASK_DEVICE_STORAGE_INFO && storage < 0) storage = i;
            if (items[i].taskId == TASK_DEVICE_CONNECTED && connected < 0) connected = i;
            EXPECT_NE(items[i].taskId, TASK_DEVICE_CONNECTING);
        }
        ASSERT_GE(storage, 0);
        EXPECT_LT(storage, connected);
        // The storage message carries the device's space figures, all_space among them.
        EXPECT_TRUE(items[storage].answer.isMember("all_space"));

        EXPECT_TRUE(ph().isDeviceConnected(d.id));
        // The internet channel's hello may be the one that connected: the
        // local channel is the address once its hello is in as well.
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
        std::string host;
        int port = 0;
        // Once idle, the stored address is loopback with the device's own port, which marks the
        // local channel.
        ASSERT_TRUE(ph().getDeviceAddress(d.id, host, port));
        EXPECT_EQ(host, "127.0.0.1");
        EXPECT_EQ(port, d.device->port());
        std::string token, key;
        // The stored token matches the device's token. PC-hosted devices also share a session key,
        // which is checked only for them.
        ASSERT_TRUE(ph().getDeviceToken(d.id, token, key));
        EXPECT_EQ(token, d.device->accessToken());
        if (pc) {
            EXPECT_EQ(ph().getSessionKey(d.id), d.device->sessionKey());
        }
        // The display name comes from the device list as "Test " followed by the id.
        EXPECT_EQ(ph().getDeviceDisplayName(d.id), Utf8ToWide("Test " + d.id));
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    }
}

TEST_F(DeviceConnectTest, InternetChannelServesWhenTheLocalOneFails) {
    ExtraDevice& d = bound(false);
    d.device->refuseHost("127.0.0.1");  // local address and tunnel are dropped
    ASSERT_EQ(connectAndWait(d.id).taskId, TASK_DEVICE_CONNECTED);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    std::string host;
    int port = 0;
    ASSERT_TRUE(ph().getDeviceAddress(d.id, host, port));
    // The host "localhost" marks the internet channel. The connection record shows the local
    // channel tried and not usable, and the internet channel usable.
    EXPECT_EQ(host, "localhost");
    DeviceConnection rec;
    ASSERT_TRUE(ph().getDeviceConnection(d.id, rec));
    EXPECT_FALSE(rec.usable[CHANNEL_LAN]);
    EXPECT_TRUE(rec.usable[CHANNEL_WAN]);
    EXPECT_TRUE(rec.tried[CHANNEL_LAN]);
}

TEST_F(DeviceConnectTest, TunnelServesWhenBothDirectChannelsFail) {
    // The device is announced with a dead cloud port, so the internet channel fails too and only
    // the tunnel can connect.
    ExtraDevice& d = bound(true, deadPort());
    ASSERT_EQ(connectAndWait(d.id).taskId, TASK_DEVICE_CONNECTED);
    std::string host;
    int port = 0;
    ASSERT_TRUE(ph().getDeviceAddress(d.id, host, port));
    EXPECT_EQ(host, "127.0.0.1");
    bool mapped = false;
    // This device's mapping uses the stored address port as its local port, and its client address
    // is loopback with that same port.
    for (const P2pConnection& m : ph().getTunnelMappings()) {
        if (m.faccId != d.id) continue;
        mapped = true;
        EXPECT_EQ(m.localPort, port);
        EXPECT_EQ(m.peerType, 0x80);
        EXPECT_EQ(m.listenAddr, "127.0.0.1:18315");
        EXPECT_EQ(m.clientAddr, "127.0.0.1:" + std::to_string(port));
    }
    EXPECT_TRUE(mapped);
    DeviceConnection rec;
    ASSERT_TRUE(ph().getDeviceConnection(d.id, rec));
    EXPECT_TRUE(rec.usable[CHANNEL_P2P_80]);
    EXPECT_FALSE(rec.usable[CHANNEL_LAN]);
}

// The remote-desktop address is a local port mapped to the device's
// remote-desktop service; a peer that serves none gives no address.
TEST_F(DeviceConnectTest, RemoteDesktopAddressOnlyWhenTheMappingIsMade) {
    ph().setP2pPollWaitMs(10);
    ph().setP2pLocalPortsFromSystem(true);
    ExtraDevice& d = bound(true);
    // Clears the recorder, asks for the address and returns the text of the answer for this
    // device.
    auto ask = [&] {
        recorder().clear();
        ph().postTaskFifo(TASK_GET_REMOTE_DESKTOP_ADDRESS, new DeviceJob{d.id, 0});
        return WideToUtf8(recorder().waitForId(TASK_GET_REMOTE_DESKTOP_ADDRESS, d.id).text);
    };
    // Until a peer serving the remote-desktop service is registered, both the answer and the
    // stored address are empty.
    EXPECT_EQ(ask(), "");
    EXPECT_EQ(ph().remoteDesktopAddress(d.id), "");

    qmsim::SimPeer peer;
    peer.peerId = d.peerId;
    // The peer serves two services, both leading to the device's port. With them, the answer
    // becomes loopback plus a local port.
    peer.services["127.0.0.1:18315"] = "127.0.0.1:" + std::to_string(d.device->port());
    peer.services["127.0.0.1:3389"] = "127.0.0.1:" + std::to_string(d.device->port());
    world().cloud.registerPeer(peer);
    const std::string address = ask();
    ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
    EXPECT_GT(std::atoi(address.c_str() + 10), 0) << address;
    EXPECT_EQ(ph().remoteDesktopAddress(d.id), address);
}

TEST_F(DeviceConnectTest, UnboundDeviceIsReportedAndListed) {
    for (bool pc : {false, true}) {
        ExtraDevice& d = bound(pc);
        // The token request answers as unbound. The expected text differs by kind of device.
        d.device->setFault("getToken", {qmsim::FaultKind::Unbound});
        const std::wstring expected = pc ? L"该用户已解绑" : L"用户尚未绑定设备";
        connect(d.id);
        // Racing hellos may run the token exchange twice; the run that is not
        // superseded reports the device's own text.
        EXPECT_TRUE(recorder().waitFor([&](const std::vector<Delivery>& items) {
            for (const Delivery& x : items)
                if (x.deviceId == d.id && x.taskId == TASK_DEVICE_CONNECT_ERROR && x.text == expected) return true;
            return false;
        }));
        // Besides the error text, the device must show up in the engine's list of unbound devices.
        auto unbound = ph().getUnboundDevices();
        EXPECT_NE(std::find(unbound.begin(), unbound.end(), d.id), unbound.end());
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    }
}

TEST_F(DeviceConnectTest, DeviceThatBreaksOffItsAnswerGivesANetworkError) {
    // A dropped answer and a cut-off answer both end the connect with the network error text.
    for (qmsim::FaultKind kind : {qmsim::FaultKind::Drop, qmsim::FaultKind::Truncate}) {
        ExtraDevice& d = bound(false);
        d.device->setFault("getMyUsedSpace", {kind});
        Delivery last = connectAndWait(d.id);
        ASSERT_EQ(last.taskId, TASK_DEVICE_CONNECT_ERROR);
        EXPECT_EQ(last.text, L"请检测网络连接");
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
        // The device's answer to the same request, made directly: result 2.
        std::string host;
        int port = 0;
        ASSERT_TRUE(ph().getDeviceAddress(d.id, host, port));
        Json::Value answer;
        // The same request made directly on a queue of its own returns HTTP_RESULT_NETWORK_ERROR.
        int q = ph().registerTaskQueue(d.id + "_probe", TASK_GET_DETAILS);
        EXPECT_EQ(ph().nasGet(q, host, port, L"getMyUsedSpace?access_token=" + Utf8ToWide(d.device->accessToken()),
                              answer),
                  HTTP_RESULT_NETWORK_ERROR);
    }
}

TEST_F(DeviceConnectTest, OfflineDeviceIsNeverGreeted) {
    ExtraDevice& d = bound(false);
    // The cloud reports the device offline, so the connect ends as offline and the device never
    // receives helloQZ.
    world().cloud.setDeviceOnline(d.id, false);
    Delivery last = connectAndWait(d.id);
    EXPECT_EQ(last.taskId, TASK_DEVICE_OFFLINE);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    EXPECT_EQ(d.device->requestCount("helloQZ"), 0);
}

TEST_F(DeviceConnectTest, CloudFailureWhileNotConnectedIsShownWithTheCloudText) {
    ExtraDevice& d = bound(false);
    // A 1500 from the cloud's address lookup. The connect error text must begin with the bracketed
    // server code, and the device stays unconnected.
    world().cloud.setFault("api/nas/getNasAddressOnlineInfo", {qmsim::FaultKind::ErrorCode, 1500, 0, 1});
    Delivery last = connectAndWait(d.id);
    ASSERT_EQ(last.taskId, TASK_DEVICE_CONNECT_ERROR);
    EXPECT_EQ(last.text.rfind(L"(服务器:1500)", 0), 0u);
    EXPECT_FALSE(ph().isDeviceConnected(d.id));
}

TEST_F(DeviceConnectTest, RenewalsOfOneDeviceShareOneTokenRequest) {
    ExtraDevice& d = bound(false);
    ASSERT_EQ(connectAndWait(d.id).taskId, TASK_DEVICE_CONNECTED);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    const std::string oldToken = d.device->accessToken();
    // The generation of the token the requests were refused with. renewDeviceToken compares it
    // with the stored one.
    const std::uint64_t refused = ph().getTokenGeneration(d.id);
    const int before = d.device->tokenRequestCount();

    // Requests refused together (the token request held at the device
    // meanwhile): one token request, and every one of them may go on.
    d.device->setFault("getToken", {qmsim::FaultKind::Slow, 0, 500, 1});
    std::atomic<int> renewed{0};
    std::vector<std::thread> requests;
    for (int i = 0; i < 4; ++i)
        requests.emplace_back([&] {
            if (ph().renewDeviceToken(d.id, refused)) ++renewed;
        });
    for (std::thread& t : requests) t.join();
    EXPECT_EQ(renewed.load(), 4);
    EXPECT_EQ(d.device->tokenRequestCount(), before + 1);
    std::string token, key;
    ASSERT_TRUE(ph().getDeviceToken(d.id, token, key));
    EXPECT_NE(token, oldToken);
    EXPECT_EQ(token, d.device->accessToken());

    // Refused with a token older than the stored one: the stored one is used.
    EXPECT_TRUE(ph().renewDeviceToken(d.id, refused));
    EXPECT_EQ(d.device->tokenRequestCount(), before + 1);

    // A device that refuses the token request: no newer token, one request.
    d.device->setFault("getToken", {qmsim::FaultKind::ErrorCode, 3011, 0, 1});
    EXPECT_FALSE(ph().renewDeviceToken(d.id, ph().getTokenGeneration(d.id)));
    EXPECT_EQ(d.device->tokenRequestCount(), before + 2);
}

TEST_F(DeviceConnectTest, CloudCode1019DuringConnectLogsOut) {
    ExtraDevice& d = bound(false);
    // With the login token revoked, connecting logs out before any hello reaches the device. The
    // test logs in again for the tests that follow.
    world().cloud.revokeToken();
    connect(d.id);
    EXPECT_EQ(recorder().waitForId(TASK_LOGOUT).taskId, TASK_LOGOUT);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    EXPECT_EQ(d.device->requestCount("helloQZ"), 0);
    ASSERT_TRUE(login());
}

}  // namespace
