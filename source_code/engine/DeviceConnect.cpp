// Bringing a bound device from known-to-the-cloud to connected: the cloud's
// address answer, a hello per channel, then the device token and the
// device's storage information.

#include "engine/EngineRoutes.h"
#include "engine/ResultKinds.h"
#include "engine/DeviceConnect.h"

#include <json/json.h>

#include "engine/ProcessHelper.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/DataEnvelope.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/SystemInfo.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// The template accepts any result kind that carries a DeviceText; the text defaults to empty.
template <int Id>
void deliverText(ProcessHelper& ph, const ResultKind<Id, DeviceText>& kind, const std::string& deviceId,
                 const std::wstring& text = L"") {
    ph.send(kind, new DeviceText{deviceId, text});
}

// A failed step of the connection: the device's own error text, or ours.
void deliverConnectError(ProcessHelper& ph, const std::string& deviceId, HttpResult result, const Json::Value& answer) {
    // getNasErrorText picks the text from the result and the device's answer.
    std::wstring text;
    ph.getNasErrorText(text, result, answer);
    deliverText(ph, kDeviceConnectError, deviceId, text);
}

// emitUTF8 writes non-ASCII characters as they are rather than as escapes. The builder's default
// indentation makes the log entry multi-line.
std::string styled(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["emitUTF8"] = true;
    return Json::writeString(b, v);
}

// A device id, token or setting placed in a query: sent as it is, as the
// devices expect, except for the bytes that would end the value or change
// the query (they are percent-encoded).
std::wstring queryValue(const std::string& text) { return Utf8ToWide(QueryValueEscape(text)); }

}  // namespace

// The cloud looks the device up by its id, sent as "barCode".
void DeviceConnect::getDeviceConnectionInfoMain(DeviceJob& job) {
    const std::string& id = job.deviceId;
    Json::Value body(Json::objectValue);
    body["barCode"] = id;
    Json::Value answer;
    HttpResult result = ph_.cloudPost(job.queueId, L"api/nas/getNasAddressOnlineInfo", body, answer);

    // The session is over: the request itself ended it (cloudPost).
    if (JsonInt(answer, "code", 0) == CLOUD_CODE_SESSION_OVER) return;
    // A lookup that a newer one replaced stores and announces nothing.
    if (ph_.isTaskObsolete(job.queueId)) return;

    // A device that is already connected is not failed by a failed lookup: it continues with null
    // data. Only a device that is not yet connected gets the cloud's error text.
    const bool wasConnected = ph_.isDeviceConnected(id);
    Json::Value data = JsonMember(answer, "data");
    if (!data.isObject()) data = Json::Value();  // a wrong type reads as no data
    if (!wasConnected && (result != HTTP_RESULT_OK || data.isNull())) {
        deliverText(ph_, kDeviceConnectError, id, getCloudErrorText(answer));
        return;
    }

    // The store reports two things: whether the existing tunnel can still be used, and whether
    // "connecting" should be announced.
    const DeviceSessions::ConnectionInfoStored stored = ph_.sessions_.storeConnectionInfo(id, data, wasConnected);
    const bool tunnelUsable = stored.tunnelUsable;
    const bool announceConnecting = stored.announceConnecting;
    // Delivery waits for the UI thread: never under the record lock.
    if (announceConnecting) deliverText(ph_, kDeviceConnecting, id);

    QM_LOG("facc_id(%s) connection_info: %s", id.c_str(), styled(data).c_str());

    // An online device gets two hellos, LAN and WAN, each on its own queue. P2P setup is posted
    // only when the stored tunnel is not usable.
    if (JsonInt(data, "is_online", 0) != 0) {
        int lan = ph_.registerTaskQueue(id + QueueSuffix::HELLO_LAN, TASK_HELLO);
        ph_.post(kHello, lan, new DeviceArgJob{id, CHANNEL_LAN, lan});
        int wan = ph_.registerTaskQueue(id + QueueSuffix::HELLO_WAN, TASK_HELLO);
        ph_.post(kHello, wan, new DeviceArgJob{id, CHANNEL_WAN, wan});
        if (!tunnelUsable) {
            int p2p = ph_.registerTaskQueue(id + QueueSuffix::INIT_P2P, TASK_INIT_P2P);
            ph_.post(kInitP2p, p2p, new P2pInitJob{id, JsonText(data, "rbmxP2pId"), p2p});
        }
    } else {
        deliverText(ph_, kDeviceOffline, id);
    }
}

void DeviceConnect::helloDeviceMain(DeviceArgJob& job) {
    const std::string& id = job.deviceId;
    const int channel = job.argument;
    std::string host;
    int port = 0;
    // A channel without a known address is skipped quietly; it is not marked as tried.
    if (!ph_.getChannelAddress(id, channel, host, port)) return;

    Json::Value answer;
    HttpResult result = ph_.nasGet(job.queueId, host, port,
                               L"helloQZ?device_flag=" + queryValue(id) + L"&platform=DesktopWindows", answer);
    if (ph_.isTaskObsolete(job.queueId)) return;

    // The channel counts as tried whatever the outcome. "Offline" is sent only when every channel
    // has been tried and the device is still not connected.
    ph_.setChannelTried(id, channel, true);
    if (result != HTTP_RESULT_OK) {
        ph_.setChannelUsable(id, channel, false);
        if (ph_.isAllChannelsTried(id) && !ph_.isDeviceConnected(id)) deliverText(ph_, kDeviceOffline, id);
        return;
    }
    ph_.storeHello(id, answer);
    ph_.setChannelUsable(id, channel, true);
    // Each hello that succeeds posts a token request under the same queue name.
    int tokenQueue = ph_.registerTaskQueue(id + QueueSuffix::TOKEN, TASK_GET_TOKEN);
    ph_.post(kGetToken, tokenQueue, new DeviceJob{id, tokenQueue});
}

HttpResult DeviceConnect::requestDeviceToken(const DeviceJob& job, Json::Value& answer) {
    std::string host;
    int port = 0;
    if (!ph_.getDeviceAddress(job.deviceId, host, port)) return HTTP_RESULT_NO_CHANNEL;

    // The lock is held only while token_ is read into the query. It is released before the request
    // goes out.
    std::wstring endpoint;
    {
        std::lock_guard<std::mutex> g(ph_.loginLock_);
        // The host name goes through UrlEncode, while the other values go through queryValue.
        endpoint = L"getToken?grant_type=cookie&cookie=" + queryValue(WideToAnsi(ph_.token_)) +
                   L"&device_type=3&device_name=" + Utf8ToWide(UrlEncode(GetLocalHostName())) +
                   L"&device_info=" + queryValue(WideToUtf8(GetMachineId())) +
                   L"&client_id=" + queryValue(GetDeviceClientId()) +
                   L"&client_pwd=" + queryValue(GetDeviceClientPassword()) + L"&platform=DesktopWindows";
    }
    HttpResult result = ph_.nasGet(job.queueId, host, port, endpoint, answer);
    // A reply that arrives but carries a non-zero code counts as a device error.
    if (result == HTTP_RESULT_OK && JsonInt(answer, "code", 0) != 0) result = HTTP_RESULT_DEVICE_ERROR;
    return result;
}

std::string SessionKeyOf(const std::string& storedKey) {
    // An empty stored key is not decrypted and gives an empty session key.
    if (storedKey.empty()) return std::string();
    return DesDecryptFromBase64(storedKey, GetDeviceDesKey());
}

std::string ProcessHelper::getSessionKey(const std::string& deviceId) {
    std::string accessToken, key;
    if (!getDeviceToken(deviceId, accessToken, key)) return std::string();
    return SessionKeyOf(key);
}

HttpResult DeviceConnect::requestDeviceInfo(const DeviceJob& job, Json::Value& answer) {
    std::string host;
    int port = 0;
    if (!ph_.getDeviceAddress(job.deviceId, host, port)) return HTTP_RESULT_NO_CHANNEL;
    std::string accessToken, key;
    // A record without a stored access token has no token either.
    if (!ph_.getDeviceToken(job.deviceId, accessToken, key) || accessToken.empty()) return HTTP_RESULT_NO_TOKEN;

    std::wstring endpoint;
    // A PC-hosted device receives its parameters DES-encrypted with the session key and wrapped in
    // a data envelope. Any other device receives the access token in plain text in the query.
    if (IsPcHostedDevice(job.deviceId)) {
        const std::string sessionKey = ph_.getSessionKey(job.deviceId);
        // Without a session key nothing can be encrypted, so this reports no token.
        if (sessionKey.empty()) return HTTP_RESULT_NO_TOKEN;
        Json::Value params(Json::objectValue);
        params["access_token"] = accessToken;
        params["device_flag"] = job.deviceId;
        const std::string encrypted = DesEncryptToBase64(JsonCompact(params) + "\n", sessionKey);
        endpoint = L"getDeviceInfo?data=" + Utf8ToWide(MakeDataEnvelope(encrypted));
    } else {
        endpoint = L"getMyUsedSpace?access_token=" + queryValue(accessToken);
    }
    HttpResult result = ph_.nasGet(job.queueId, host, port, endpoint, answer);
    if (result == HTTP_RESULT_OK && JsonInt(answer, "code", 0) != 0) result = HTTP_RESULT_DEVICE_ERROR;
    return result;
}

void DeviceConnect::getDeviceTokenMain(DeviceJob& job) {
    const std::string& id = job.deviceId;
    Json::Value answer;
    HttpResult result = requestDeviceToken(job, answer);
    // Requests waiting for a renewal learn its end here. A token request
    // that a newer one replaced ends nobody's renewal: the newer one does.
    if (result != HTTP_RESULT_OK && !ph_.isTaskObsolete(job.queueId)) ph_.noteTokenRequestDone(id);
    // A failed token request ends the connection attempt with an error, obsolete or not.
    if (result != HTTP_RESULT_OK) {
        std::int64_t code = JsonInt(answer, "code", 0);
        // Only these two device codes lead to the device being recorded as unbound, and only when
        // its friend entry has the device account type.
        if (code == 2078 || code == 3025) {
            Json::Value entry;
            ph_.getFriendByFaccId(entry, id);
            if (JsonInt(entry, "accountType", 0) == ACCOUNT_TYPE_DEVICE) ph_.addUnboundDevice(id);
        }
        deliverConnectError(ph_, id, result, answer);
        return;
    }
    // A success that a newer request replaced stores nothing and does not mark the renewal done.
    if (ph_.isTaskObsolete(job.queueId)) return;
    // The token is stored first, and only then are requests waiting on the renewal told it has
    // ended.
    ph_.storeToken(id, answer);
    ph_.noteTokenRequestDone(id);

    Json::Value info;
    // The storage request uses the token that was just stored.
    result = requestDeviceInfo(job, info);
    if (result != HTTP_RESULT_OK) {
        deliverConnectError(ph_, id, result, info);
        return;
    }
    if (ph_.isTaskObsolete(job.queueId)) return;
    ph_.storeDeviceInfo(id, info);
    // The storage figures are delivered before "connected", so both reach the UI thread in that
    // order.
    ph_.send(kDeviceStorage, new DeviceJsonNotice{id, info});
    deliverText(ph_, kDeviceConnected, id);
}
