// Device details, the remote-desktop address through the tunnel, and the
// device picture.

#include "engine/FileServiceJobs.h"
#include "engine/ResultKinds.h"

#include <chrono>
#include <cstdio>

#include "results/DebugOutput.h"
#include "engine/FileServiceCommon.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "store/DBHelper.h"
#include "net/P2pTunnel.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

using namespace fileservice;

namespace {
// The address on the peer's side that a mapping forwards to. The same text goes to addP2pConnect
// and deleteP2pConnect, so a timed-out mapping can be removed by the same pair of addresses.
constexpr const char* kRemoteDesktopPeerAddr = "127.0.0.1:3389";
// The peer state is read at most this many times. The waits come only between reads, so there are
// at most 30 waits of p2pPollWaitMs_.
constexpr int kPeerPolls = 31;
}  // namespace

int ProcessHelper::nextRemoteDesktopLocalPort() {
    if (p2pPortsFromSystem_.load()) return 0;
    return fileServices_.nextRemoteDesktopPort();
}

// Two reads, in order: the cloud's record of the device, then the device's own answer. A
// kDeviceInfoRead result is sent on every path, so the window always hears back.
void DeviceDetails::getDeviceInfoMain(DeviceJob& job) {
    Json::Value entry;
    ph_.getFriendByFaccId(entry, job.deviceId);
    Json::Value body(Json::objectValue);
    body["barCode"] = JsonText(entry, "faccid");
    // Every failure is delivered too: the window then says the facts could
    // not be had instead of showing 加载中... for good.
    auto failed = [&](const Json::Value& cloudData) {
        // The result carries whatever cloud data was had so far and an empty device answer.
        // cloudFailed is true only when that cloud data is null.
        DeviceInfoResult* result = new DeviceInfoResult{job.deviceId, cloudData, Json::Value()};
        result->cloudFailed = cloudData.isNull();
        result->deviceFailed = true;
        ph_.send(kDeviceInfoRead, result);
    };
    Json::Value cloud;
    // A failed post and a "data" that is not an object both count as a cloud failure. The device
    // is then not asked at all.
    if (ph_.cloudPost(TASK_REFRESH_DEVICE_LIST, L"api/nas/nasInfo", body, cloud) != HTTP_RESULT_OK)
        return failed(Json::Value());
    const Json::Value& data = JsonMember(cloud, "data");
    if (!data.isObject()) return failed(Json::Value());
    DeviceAccess access;
    // From here on the cloud data goes to failed(), so the window can still show the cloud part
    // when only the device part fails.
    if (getAccess(ph_, job.deviceId, access) != HTTP_RESULT_OK) return failed(data);
    Json::Value answer;
    // The request is built inside the lambda from access.token, which is captured by reference.
    // Each run of the lambda therefore uses the token that access holds at that moment.
    const HttpResult r = sendRenewing(ph_, job.deviceId, access, [&] {
        const std::string request =
            "getDeviceInfo?access_token=" + q(access.token) + "&device_flag=" + q(job.deviceId);
        // A request longer than 2048 bytes is never sent. It fails as HTTP_RESULT_NAME_TOO_LONG
        // and so ends in failed(data).
        if (!fitsBuffer(request, 2048)) return HTTP_RESULT_NAME_TOO_LONG;
        return ph_.nasGet(TASK_GET_DEVICE_INFO, access.host, access.port, Utf8ToWide(request), answer);
    });
    if (r != HTTP_RESULT_OK) return failed(data);
    ph_.send(kDeviceInfoRead, new DeviceInfoResult{job.deviceId, data, answer});
}

void DeviceDetails::getRemoteDesktopAddressMain(DeviceJob& job) {
    const std::string& id = job.deviceId;
    Json::Value entry;
    ph_.getFriendByFaccId(entry, id);
    Json::Value body(Json::objectValue);
    body["barCode"] = JsonText(entry, "faccid");
    Json::Value cloud;
    std::string peerId;
    // The peer id stays empty when the post fails, "data" is null or it has no "rbmxP2pId". The
    // tunnel is then skipped and an empty address is sent.
    if (ph_.cloudPost(TASK_REFRESH_DEVICE_LIST, L"api/nas/getNasAddressOnlineInfo", body, cloud) == HTTP_RESULT_OK &&
        !JsonMember(cloud, "data").isNull())
        peerId = JsonText(JsonMember(cloud, "data"), "rbmxP2pId");
    std::string address;
    if (!peerId.empty()) {
        {
            // Under the lock only one thread starts the tunnel. tunnelStarted holds
            // startP2pTunnel's result, so a start that failed is tried again by the next request.
            std::lock_guard<std::mutex> g(ph_.tunnelStartLock_);
            if (!ph_.tunnelStarted.load()) ph_.tunnelStarted.store(startP2pTunnel());
        }
        std::string localAddr = "127.0.0.1:" + std::to_string(ph_.nextRemoteDesktopLocalPort());
        DebugOutput("======= Connect Start : " + id + ", client addr: " + localAddr + "\n");
        std::string mapped;
        // Without a mapping nothing listens on the local address: it is no
        // address to hand out, however the peer answers.
        const bool mappingMade = addP2pConnect(peerId, kRemoteDesktopPeerAddr, localAddr, &mapped) == 0;
        if (!mappingMade)
            DebugOutput("======= Connect Err : " + id + ", client addr: " + localAddr + "\n");
        else
            localAddr = mapped;  // the port the system chose, when asked for port 0
        bool reachable = false;
        std::uint32_t type = 0;
        // Polling runs only when the mapping was made. Any peer type other than NONE or PENDING
        // counts as reachable. The break at the last poll skips a useless final wait, and a
        // stopped queue ends polling unreached.
        for (int poll = 1; mappingMade && poll <= kPeerPolls; ++poll) {
            type = getP2pPeerInfo(peerId).type;
            if (type != PG_TUNNEL_PEER_TYPE_NONE && type != PG_TUNNEL_PEER_TYPE_PENDING) {
                reachable = true;
                break;
            }
            if (poll == kPeerPolls) break;
            if (!ph_.engine().sleepUnlessStopped(TASK_GET_REMOTE_DESKTOP_ADDRESS,
                                            std::chrono::milliseconds(ph_.p2pPollWaitMs_.load())))
                break;
        }
        // Only a reached peer's address is remembered and sent. A mapping whose peer never
        // answered is deleted, so its local port is not left mapped.
        if (reachable) {
            address = localAddr;
            ph_.fileServices().rememberRemoteDesktopAddress(id, address);
            DebugOutput("======= Connect Success : " + std::to_string(type) + ", " + id +
                        ", client addr: " + localAddr + "\n");
        } else if (mappingMade) {
            DebugOutput("======= Connect Timeout : " + id + ", client addr: " + localAddr + "\n");
            if (deleteP2pConnect(peerId, kRemoteDesktopPeerAddr, localAddr) == 0)
                DebugOutput("======= Connect Del Succ : " + id + "\n");
        }
    }
    // Sent on every path. The address is empty when there was no peer id, no mapping or no
    // reachable peer.
    ph_.send(kRemoteAddressRead, new RemoteAddressResult{id, address});
}

void DeviceDetails::downloadDeviceThumbnailMain(DeviceThumbnailJob& job) {
    std::wstring path;
    // No thumbnail path from the database means nothing is sent. A file already on disk is
    // reported at once, without a download.
    DBHelper::getInstance().getDeviceThumbnailPath(job.deviceId, path);
    if (path.empty()) return;
    if (FileExists(path)) {
        ph_.send(kDeviceThumbnailRead, new DeviceThumbnailJob(job));
        return;
    }
    const std::string tmp = WideToUtf8(path) + ".tmp";
    // The download goes to "<path>.tmp" and is renamed over the final path only on success. A
    // partial download therefore never sits under the final name.
    HttpResult r = ph_.downloadUrlToTempFile(job.queueId, Utf8ToWide(job.url), tmp);
    // A newer request on the same queue makes this one send nothing, even when its download
    // succeeded.
    if (ph_.isTaskObsolete(job.queueId)) return;
    if (r != HTTP_RESULT_OK) return;
    if (std::rename(tmp.c_str(), WideToUtf8(path).c_str()) != 0) return;
    ph_.send(kDeviceThumbnailRead, new DeviceThumbnailJob(job));
}
