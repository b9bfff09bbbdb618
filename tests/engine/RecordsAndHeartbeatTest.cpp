// Device records and address choice, the tunnel set-up that times out, and
// the heartbeat's posts and keep-awake decisions.

#include <ctime>
#include <deque>

#include "ProcessSim.h"
#include "engine/DeviceConnect.h"
#include "engine/KeepAwake.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"

using namespace simtest;

namespace {

// Every test in this file works on this one engine instance, so records, tokens, handlers and
// settings one test leaves are seen by the next; the heartbeat test puts back what it changes.
ProcessHelper& ph() { return ProcessHelper::getInstance(); }

// An id the client never saw: each lookup fails, and the display name falls back to a fixed label
// with the id in brackets.
TEST(DeviceRecordsTest, DeviceWithoutRecordHasNothing) {
    const std::string id = "vkh-no-record";
    DeviceConnection rec;
    Json::Value info;
    std::string host = "kept", token, key;
    int port = 7;
    EXPECT_FALSE(ph().getDeviceConnection(id, rec));
    EXPECT_FALSE(ph().getDeviceInfoJson(id, info));
    EXPECT_FALSE(ph().getDeviceToken(id, token, key));
    EXPECT_FALSE(ph().isAllChannelsTried(id));
    EXPECT_FALSE(ph().isDeviceConnected(id));
    EXPECT_FALSE(ph().getChannelAddress(id, CHANNEL_LAN, host, port));
    EXPECT_FALSE(ph().getDeviceAddress(id, host, port));
    // Marking a channel usable for an unknown id does not create a record, as the lookup right
    // after shows.
    ph().setChannelUsable(id, CHANNEL_LAN, true);
    EXPECT_FALSE(ph().getDeviceConnection(id, rec));
    EXPECT_EQ(ph().getDeviceDisplayName(id), L"未设置名称[vkh-no-record]");
    Json::Value request;
    // With no record there is no channel to ask through, so the request is refused before any
    // token is looked at.
    EXPECT_EQ(DeviceConnect(ph()).requestDeviceInfo(DeviceJob{id, 0}, request), HTTP_RESULT_NO_CHANNEL);
}

TEST(DeviceRecordsTest, AddressFollowsTheUsableChannelsInOrder) {
    if (ph().getToken().empty()) {
        ASSERT_TRUE(login());
    }
    ExtraDevice d = makeDevice(false, "records");
    announce(d);
    ASSERT_TRUE(refreshDeviceList());
    // An offline device gets its record from the cloud's answer, no hello.
    world().cloud.setDeviceOnline(d.id, false);
    connect(d.id);
    // waitForId gives a delivery with taskId 0 when none came in time, so comparing the id tells a
    // real delivery from a timeout.
    ASSERT_EQ(recorder().waitForId(TASK_DEVICE_OFFLINE, d.id).taskId, TASK_DEVICE_OFFLINE);
    // Waiting until idle lets the engine finish storing the record before the address checks read
    // it.
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    // announce() was given no port, so the device announced its own, and that is the cloud port
    // the record holds.
    const int cloudPort = d.device->port();

    std::string host;
    int port = 0;
    EXPECT_FALSE(ph().getDeviceAddress(d.id, host, port));  // nothing usable yet
    // A usable tunnel channel without a mapping: host as passed in, the cloud's port.
    ph().setChannelUsable(d.id, CHANNEL_P2P_81, true);
    host = "as-passed";
    ASSERT_TRUE(ph().getDeviceAddress(d.id, host, port));
    EXPECT_EQ(host, "as-passed");
    EXPECT_EQ(port, cloudPort);
    // The local channel wins over the tunnel.
    ph().setChannelUsable(d.id, CHANNEL_LAN, true);
    ASSERT_TRUE(ph().getDeviceAddress(d.id, host, port));
    EXPECT_EQ(host, "127.0.0.1");
    // Unlike getDeviceAddress, this reads the WAN address from the record although WAN was never
    // marked usable.
    ASSERT_TRUE(ph().getChannelAddress(d.id, CHANNEL_WAN, host, port));
    EXPECT_EQ(host, "localhost");

    // Connected needs a non-empty access token besides a usable channel.
    Json::Value token(Json::objectValue);
    token["access_token"] = "";
    ph().storeToken(d.id, token);
    EXPECT_FALSE(ph().isDeviceConnected(d.id));
    Json::Value request;
    // The channel is usable now, so the request stops at the token check instead (compare
    // HTTP_RESULT_NO_CHANNEL in the first test).
    EXPECT_EQ(DeviceConnect(ph()).requestDeviceInfo(DeviceJob{d.id, 0}, request), HTTP_RESULT_NO_TOKEN);
    token["access_token"] = 12;  // a wrong type reads as no token
    ph().storeToken(d.id, token);
    EXPECT_FALSE(ph().isDeviceConnected(d.id));
    token["access_token"] = "t";
    ph().storeToken(d.id, token);
    EXPECT_TRUE(ph().isDeviceConnected(d.id));
    // Keeps the device's server up for the client's kept-alive connections until the program's
    // tests are over.
    keepAlive(d);
}

TEST(P2pSetupTest, PeerThatNeverBecomesReachableTimesOut) {
    if (ph().getToken().empty()) {
        ASSERT_TRUE(login());
    }
    ExtraDevice d = makeDevice(true, "p2ptimeout");
    // The cloud gets deadPort() as the device's address port, while the peer below maps its tunnel
    // address to the device's real port.
    announce(d, deadPort());
    qmsim::SimPeer peer;
    peer.peerId = d.peerId;
    peer.pendingQueries = -1;  // answers 0xFFFF forever
    peer.services["127.0.0.1:18315"] = "127.0.0.1:" + std::to_string(d.device->port());
    world().cloud.registerPeer(peer);
    ASSERT_TRUE(refreshDeviceList());
    // Cleared so the count below sees only deliveries from this attempt.
    recorder().clear();
    connect(d.id);
    Delivery t = recorder().waitForId(TASK_DEVICE_CONNECT_TIMEOUT, d.id);
    EXPECT_EQ(t.taskId, TASK_DEVICE_CONNECT_TIMEOUT);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(recorder().count(TASK_DEVICE_CONNECTED, d.id), 0);
    // A timed-out set-up leaves no tunnel mapping behind for the device.
    for (const P2pConnection& m : ph().getTunnelMappings()) EXPECT_NE(m.faccId, d.id);

    // A peer the rendezvous does not know: the mapping is refused.
    world().cloud.removePeer(d.peerId);
    recorder().clear();
    connect(d.id);
    EXPECT_EQ(recorder().waitForId(TASK_DEVICE_CONNECT_TIMEOUT, d.id).taskId, TASK_DEVICE_CONNECT_TIMEOUT);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    keepAlive(d);
}

TEST(EngineStepsTest, DeletedRowsAndCreatedTasksAreServedByTheEngine) {
    recorder().clear();
    // Rows deleted by kind, then the job itself goes to the transfer list.
    ph().postTaskFifo(TASK_DELETE_FILE_TASKS, new FileTaskIdsJob{"vkhDelete", -1, 2, {11, 12, 13}, false, {}});
    Delivery d = recorder().waitForId(TASK_DELETE_FILE_TASKS);
    ASSERT_EQ(d.taskId, TASK_DELETE_FILE_TASKS);
    EXPECT_EQ(d.deviceId, "vkhDelete");
    EXPECT_EQ(JsonInt(d.answer, "listKind"), 2);
    EXPECT_EQ(JsonInt(d.answer, "count"), 3);
    // A created task that no longer exists: nothing is delivered, and the
    // backup id in the slot is never taken for a record.
    ph().postTaskFifo(TASK_BACKUP_TASK_CREATED, TaskPayload::value(987654));
    // Nothing arriving cannot be waited for, so the check waits for idle and then counts.
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(recorder().count(TASK_BACKUP_TASK_CREATED), 0);
}

// One mutex guards both vectors, because the handler and the keep-awake backend run on engine
// threads while the test reads them.
std::mutex g_m;
std::vector<std::string> g_connectPosts;
std::vector<std::uint32_t> g_states;
// Installed as the TASK_CONNECT_INFO handler, so attempts are recorded instead of run; only
// DeviceJob payloads are kept.
void recordConnect(TaskEngine&, int, TaskPayload& p) {
    std::lock_guard<std::mutex> g(g_m);
    if (auto* j = p.as<DeviceJob>()) g_connectPosts.push_back(j->deviceId);
}
void recordState(std::uint32_t flags) {
    std::lock_guard<std::mutex> g(g_m);
    g_states.push_back(flags);
}

TEST(HeartbeatTest, PostsAttemptsForBoundDevicesAndKeepsAwakeAfterBackups) {
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    // Saved here and stored back at the end, so later tests see the real friend list.
    const Json::Value savedList = ph().getFriendList();
    Json::Value list(Json::arrayValue);
    auto entry = [&](const char* id, Json::Value type) {
        Json::Value e(Json::objectValue);
        e["faccid"] = id;
        e["accountType"] = type;
        list.append(e);
    };
    // Only entries whose accountType is the number 100 get an attempt: vkhBeat1 and vkpBeat2, but
    // neither friend1 (type 1) nor vkhBeat3 (the string "100").
    entry("vkhBeat1", 100);
    entry("friend1", 1);
    entry("vkpBeat2", 100);
    entry("vkhBeat3", "100");  // not a number: skipped
    ph().storeFriendList(list);
    ph().engine().setHandler(TASK_CONNECT_INFO, &recordConnect);
    SetKeepAwakeBackend(&recordState);

    struct Case {
        const wchar_t* unsleep;
        std::wstring doTask;
        int expectedCalls;
        std::uint32_t flags;
    };
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // "on" with a task 200 s ago keeps the system awake; 400 s ago or an unreadable time only sets
    // ES_CONTINUOUS; "off" sets ES_CONTINUOUS too; an unknown value makes no call at all.
    const Case cases[] = {
        {L"on", std::to_wstring(now - 200), 1, ES_CONTINUOUS | ES_SYSTEM_REQUIRED},
        {L"on", std::to_wstring(now - 400), 1, ES_CONTINUOUS},
        {L"on", L"DefaultName", 1, ES_CONTINUOUS},
        {L"off", std::to_wstring(now), 1, ES_CONTINUOUS},
        {L"sometimes", std::to_wstring(now), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.unsleep) + " " + WideToUtf8(c.doTask));
        ASSERT_TRUE(WriteSetting(L"UnSleep", c.unsleep));
        ASSERT_TRUE(WriteDoTask(c.doTask));
        {
            std::lock_guard<std::mutex> g(g_m);
            g_connectPosts.clear();
            g_states.clear();
        }
        // One heartbeat pass run directly; the wait for idle lets the attempts it posts reach
        // recordConnect.
        ph().heartbeatPass();
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
        std::lock_guard<std::mutex> g(g_m);
        // Attempts may be handled in any order, so they are sorted before comparing.
        std::sort(g_connectPosts.begin(), g_connectPosts.end());
        EXPECT_EQ(g_connectPosts, (std::vector<std::string>{"vkhBeat1", "vkpBeat2"}));
        // ASSERT rather than EXPECT, so g_states[0] is never read when fewer calls came.
        ASSERT_EQ(static_cast<int>(g_states.size()), c.expectedCalls);
        if (c.expectedCalls) {
            EXPECT_EQ(g_states[0], c.flags);
        }
    }
    SetKeepAwakeBackend(nullptr);
    // Puts the engine's own handlers back in place of recordConnect.
    ph().installHandlers();
    ph().storeFriendList(savedList);
    WriteSetting(L"UnSleep", L"off");
}

}  // namespace
