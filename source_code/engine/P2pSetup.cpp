// Tunnel set-up of one device: map the device's HTTP port to a local port,
// wait until the peer is reachable, record the mapping and hand over to the
// hello on the tunnel channel.

#include "engine/EngineRoutes.h"
#include "engine/ResultKinds.h"
#include "engine/P2pSetup.h"

#include <chrono>
#include <cstdlib>

#include "results/DebugOutput.h"
#include "engine/ProcessHelper.h"
#include "net/P2pTunnel.h"

namespace {
constexpr const char* kPeerSideAddr = "127.0.0.1:18315";
constexpr int kSetupPeerPolls = 31;
}  // namespace

int ProcessHelper::nextP2pLocalPort() {
    if (p2pPortsFromSystem_.load()) return 0;
    return p2pLocalPort_.fetch_add(1) + 1;
}

void P2pSetup::initP2pMain(P2pInitJob& job) {
    const std::string& id = job.deviceId;
    {
        // The tunnel is started once, also when several set-ups find it
        // stopped at the same moment; a failed start is retried next time.
        std::lock_guard<std::mutex> g(ph_.tunnelStartLock_);
        if (!ph_.tunnelStarted.load()) ph_.tunnelStarted.store(startP2pTunnel());
    }

    int localPort = ph_.nextP2pLocalPort();
    std::string localAddr = "127.0.0.1:" + std::to_string(localPort);
    DebugOutput("======= Connect Start : " + id + ", client addr: " + localAddr + "\n");

    std::string mapped;
    const bool added = addP2pConnect(job.peerId, kPeerSideAddr, localAddr, &mapped) == 0;
    if (added && localPort == 0) {
        // The port the system chose for the mapping.
        const std::size_t colon = mapped.rfind(':');
        localPort = colon == std::string::npos ? 0 : std::atoi(mapped.c_str() + colon + 1);
        localAddr = mapped;
    }
    if (!added || localPort <= 0) {
        DebugOutput("======= Connect Err : " + id + ", client addr: " + localAddr + "\n");
        if (!ph_.isDeviceConnected(id)) ph_.send(kDeviceConnectTimeout, new DeviceText{id, L""});
        return;
    }

    std::uint32_t type = 0;
    bool reachable = false;
    for (int poll = 1; poll <= kSetupPeerPolls; ++poll) {
        P2pPeerInfo info = getP2pPeerInfo(job.peerId);
        type = info.type;
        if (type != PG_TUNNEL_PEER_TYPE_NONE && type != PG_TUNNEL_PEER_TYPE_PENDING) {
            reachable = true;
            break;
        }
        if (poll == kSetupPeerPolls) break;
        // A stop-all ends the wait at once.
        if (!ph_.engine().sleepUnlessStopped(job.queueId, std::chrono::milliseconds(ph_.p2pPollWaitMs_.load()))) break;
        if (type == PG_TUNNEL_PEER_TYPE_PENDING) std::fputs("\n", stdout);
    }

    if (!reachable) {
        DebugOutput("======= Connect Timeout : " + id + ", client addr: " + localAddr + "\n");
        if (deleteP2pConnect(job.peerId, kPeerSideAddr, localAddr) == 0) {
            DebugOutput("======= Connect Del Succ : " + id + "\n");
            if (!ph_.isDeviceConnected(id)) ph_.send(kDeviceConnectTimeout, new DeviceText{id, L""});
        }
        return;
    }

    P2pConnection mapping;
    mapping.peerType = static_cast<int>(type);
    mapping.localPort = localPort;
    mapping.host = "127.0.0.1";
    mapping.faccId = id;
    mapping.peerId = job.peerId;
    mapping.clientAddr = localAddr;
    mapping.listenAddr = kPeerSideAddr;
    ph_.addTunnelMapping(mapping);
    DebugOutput("======= Connect Success : " + std::to_string(type) + ", " + id + ", client addr: " + localAddr +
                "\n");

    if (type >= 0x80 && type <= 0x83 && !ph_.isTaskObsolete(job.queueId)) {
        int p2pQueue = ph_.registerTaskQueue(id + QueueSuffix::HELLO_P2P, TASK_HELLO);
        ph_.post(kHello, p2pQueue, new DeviceArgJob{id, CHANNEL_P2P_80 + static_cast<int>(type - 0x80), p2pQueue});
    }
}
