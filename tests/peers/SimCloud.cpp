/*
 * Simulates the account cloud and the tunnel rendezvous behind HTTP endpoints, which are installed
 * once at construction. Their shared State (credentials, session token, devices, friends, upgrade
 * data, drive tokens and peers) sits behind one mutex, and tests change it through the setters.
 * admit() lets api/ requests through only with a valid sign header and, except for login, the
 * current unrevoked token. So api/user/login must succeed before the other api/ endpoints answer.
 * File and p2p/ paths pass admit() without checks.
 */
#include "peers/SimCloud.h"

#include <mutex>
#include <set>

#include "peers/SimCrypto.h"
#include "peers/SimJson.h"
#include "peers/SimSecrets.h"

namespace qmsim {

struct SimCloud::State {
    std::mutex mutex;
    std::string mobile = kMobile;
    std::string password = kPassword;
    std::string token;
    bool revoked = false;
    std::vector<SimCloudDevice> devices;
    std::vector<Json::Value> friends;
    Json::Value upgrade;  // null: "no newer version" built from the request
    std::map<std::string, std::string> driveTokens;
    std::map<std::string, SimPeer> peers;
    // Peer ids in the order p2p/login received them, duplicates kept.
    std::vector<std::string> loggedIn;

    // Linear search by faccid; the pointer is only usable while the mutex stays held and devices
    // is not grown.
    SimCloudDevice* find(const std::string& faccid) {
        for (auto& d : devices) {
            if (d.faccid == faccid) return &d;
        }
        return nullptr;
    }
};

namespace {

// Replaces the whole reply body, so fields set earlier are dropped.
void cloudFail(SimReply& reply, int code, const std::string& message) {
    reply.json = Json::Value(Json::objectValue);
    reply.json["code"] = code;
    reply.json["errorMsg"] = message;
}

void cloudOk(SimReply& reply, const Json::Value& data) {
    reply.json = Json::Value(Json::objectValue);
    reply.json["code"] = 0;
    reply.json["errorMsg"] = "";
    reply.json["data"] = data;
}

// A missing header gives an empty string, which admit() then treats as a mismatch.
std::string header(const SimRequest& request, const std::string& name) {
    auto it = request.headers.find(name);
    return it == request.headers.end() ? std::string() : it->second;
}

// Decodes %XX escapes; for example "a%2Fb" gives "a/b". A '%' without two following characters is
// kept as it is, and '+' is not turned into a space.
std::string urlDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

SimCloud::SimCloud() : state_(std::make_shared<State>()) { installEndpoints(); }

// Handlers use this object: the server stops before its members go.
SimCloud::~SimCloud() { stop(); }

// The fields go in a fixed order with the secret at the end; before login the token header is
// empty, so the signed text holds "token=" with nothing after it.
std::string SimCloud::expectedSign(const std::string& appId, const std::string& timestamp,
                                   const std::string& token) {
    return md5Hex("appid=" + appId + "&platform=PC&timestamp=" + timestamp + "&token=" + token +
                  "&appSecret=" + kAppSecret);
}

// Affects only later logins; a token already issued stays valid.
void SimCloud::setAccount(const std::string& mobile, const std::string& password) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->mobile = mobile;
    state_->password = password;
}

// Empty before the first login and after revokeToken().
std::string SimCloud::issuedToken() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->revoked ? std::string() : state_->token;
}

// The token is kept but admit() rejects it with 1019; the next successful login clears the flag.
void SimCloud::revokeToken() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->revoked = true;
}

// A device with a known faccid replaces its entry in place, so the listing keeps the order in
// which each device was first added.
void SimCloud::addDevice(const SimCloudDevice& device) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (SimCloudDevice* d = state_->find(device.faccid)) {
        *d = device;
    } else {
        state_->devices.push_back(device);
    }
}

// An unknown faccid is ignored, here and in setDeviceAddress().
void SimCloud::setDeviceOnline(const std::string& faccid, bool online) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (SimCloudDevice* d = state_->find(faccid)) d->online = online;
}

void SimCloud::setDeviceAddress(const std::string& faccid, const std::string& lanIp, const std::string& ip,
                                int port) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (SimCloudDevice* d = state_->find(faccid)) {
        d->lanIp = lanIp;
        d->ip = ip;
        d->port = port;
    }
}

void SimCloud::addFriend(const Json::Value& entry) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->friends.push_back(entry);
}

void SimCloud::setUpgradeData(const Json::Value& data) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->upgrade = data;
}

void SimCloud::setDriveToken(const std::string& openId, const std::string& accessToken) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->driveTokens[openId] = accessToken;
}

// A later registration with the same peerId replaces the earlier one.
void SimCloud::registerPeer(const SimPeer& peer) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->peers[peer.peerId] = peer;
}

void SimCloud::removePeer(const std::string& peerId) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->peers.erase(peerId);
}

std::vector<std::string> SimCloud::loggedInPeers() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->loggedIn;
}

std::string SimCloud::fileUrl(const std::string& name) const { return baseUrl() + "/files/" + name; }

bool SimCloud::admit(SimRequest& request, SimReply& reply) {
    if (request.endpoint.rfind("api/", 0) != 0) return true;  // files, rendezvous
    std::string appId = header(request, "appid");
    std::string timestamp = header(request, "timestamp");
    std::string token = header(request, "token");
    std::string sign = header(request, "sign");
    // Login is signed as well; only the token check below is skipped for it.
    if (appId != kAppId || timestamp.empty() || header(request, "platform") != "PC" ||
        sign != expectedSign(appId, timestamp, token)) {
        cloudFail(reply, 1001, "sign error");
        return false;
    }
    if (request.endpoint == "api/user/login") return true;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->token.empty() || state_->revoked || token != state_->token) {
        cloudFail(reply, 1019, "登录已失效，请重新登录");
        return false;
    }
    return true;
}

void SimCloud::applyErrorFault(const FaultSwitch& fault, SimRequest&, SimReply& reply) {
    // TokenExpired produces the same 1019 code that admit() returns for a stale token; every other
    // kind uses the code in the switch.
    int code = fault.kind == FaultKind::TokenExpired ? 1019 : fault.code;
    cloudFail(reply, code, "simulated error");
}

void SimCloud::installEndpoints() {
    // Handlers capture this shared_ptr to reach State; login also captures this for fileUrl().
    std::shared_ptr<State> st = state_;

    // Needs a POST with a JSON object body; each success issues a new token, which makes the
    // previous one fail admit().
    addEndpoint("api/user/login", [st, this](SimRequest& request, SimReply& reply) {
        Json::Value body;
        if (request.method != "POST" || !parseJson(request.body, body) || !body.isObject()) {
            cloudFail(reply, 1002, "参数错误");
            return;
        }
        std::lock_guard<std::mutex> lock(st->mutex);
        if (body["mobile"].asString() != st->mobile || body["password"].asString() != st->password) {
            cloudFail(reply, 1010, "账号或密码错误");
            return;
        }
        st->token = "tok" + randomText(29);
        st->revoked = false;
        Json::Value data(Json::objectValue);
        data["token"] = st->token;
        Json::Value user(Json::objectValue);
        user["mobile"] = st->mobile;
        user["accountId"] = Json::Int64(kAccountId);
        user["nickname"] = "QuillMere User";
        user["icon"] = fileUrl("avatar.png");
        data["user"] = user;
        cloudOk(reply, data);
    });

    // Devices come first, with barCode and barCodeGarble both set to the faccid, followed by the
    // extra friend entries exactly as added.
    addEndpoint("api/im/refreshFriendLists", [st](SimRequest& request, SimReply& reply) {
        std::lock_guard<std::mutex> lock(st->mutex);
        Json::Value list(Json::arrayValue);
        for (const auto& d : st->devices) {
            Json::Value e(Json::objectValue);
            e["faccid"] = d.faccid;
            e["accountType"] = 100;
            e["nickname"] = d.nickname;
            e["remarkName"] = d.remarkName;
            e["icon"] = d.icon;
            e["barCode"] = d.faccid;
            e["barCodeGarble"] = d.faccid;
            e["is_online"] = d.online ? 1 : 0;
            list.append(e);
        }
        for (const auto& f : st->friends) list.append(f);
        Json::Value data(Json::objectValue);
        data["update"] = list;
        cloudOk(reply, data);
    });

    // A body that is missing or not an object gives an empty barCode, which matches no device
    // unless one was added with an empty faccid; the port goes out as a string.
    addEndpoint("api/nas/getNasAddressOnlineInfo", [st](SimRequest& request, SimReply& reply) {
        Json::Value body;
        parseJson(request.body, body);
        std::string barCode = body.isObject() ? body["barCode"].asString() : std::string();
        std::lock_guard<std::mutex> lock(st->mutex);
        SimCloudDevice* d = st->find(barCode);
        if (!d) {
            cloudFail(reply, 1004, "设备不存在");
            return;
        }
        Json::Value data(Json::objectValue);
        data["lanIp"] = d->lanIp;
        data["ip"] = d->ip;
        data["port"] = std::to_string(d->port);
        data["is_online"] = d->online ? 1 : 0;
        data["rbmxP2pId"] = d->peerId;
        data["nasVer"] = d->nasVer;
        cloudOk(reply, data);
    });

    addEndpoint("api/nas/nasInfo", [st](SimRequest& request, SimReply& reply) {
        Json::Value body;
        parseJson(request.body, body);
        std::string barCode = body.isObject() ? body["barCode"].asString() : std::string();
        std::lock_guard<std::mutex> lock(st->mutex);
        SimCloudDevice* d = st->find(barCode);
        if (!d) {
            cloudFail(reply, 1004, "设备不存在");
            return;
        }
        Json::Value data(Json::objectValue);
        data["barCode"] = d->faccid;
        data["nickname"] = d->nickname;
        data["nasVer"] = d->nasVer;
        data["manufacturer"] = "QuillMere Labs";
        // The model is chosen by faccid prefix: ids starting with "vkp" report "QM-PC", all others
        // "QM-Box 1".
        data["productModel"] = d->faccid.rfind("vkp", 0) == 0 ? "QM-PC" : "QM-Box 1";
        cloudOk(reply, data);
    });

    addEndpoint("api/nas/fw/getNewVersionV2", [st](SimRequest& request, SimReply& reply) {
        std::lock_guard<std::mutex> lock(st->mutex);
        // Upgrade data set by the test is returned verbatim.
        if (!st->upgrade.isNull()) {
            cloudOk(reply, st->upgrade);
            return;
        }
        // Otherwise the reply echoes the versionCode query as the newest version, so
        // versionCode=57 gives versionCode and maxVersionCode 57; an absent or non-numeric value
        // gives 0.
        int current = 0;
        auto it = request.query.find("versionCode");
        if (it != request.query.end()) {
            try {
                current = std::stoi(it->second);
            } catch (...) {
            }
        }
        Json::Value data(Json::objectValue);
        data["minVersionCode"] = 0;
        data["maxVersionCode"] = current;
        data["versionCode"] = current;
        data["mandatory"] = 0;
        data["upgradeType"] = 0;
        data["dlUrl"] = "";
        data["upgradeContent"] = "";
        cloudOk(reply, data);
    });

    // One handler serves both drive providers from the same token map, keyed by the openid query;
    // an absent or unknown id answers 1005.
    auto driveToken = [st](SimRequest& request, SimReply& reply) {
        auto it = request.query.find("openid");
        std::lock_guard<std::mutex> lock(st->mutex);
        auto token = it == request.query.end() ? st->driveTokens.end() : st->driveTokens.find(it->second);
        if (token == st->driveTokens.end()) {
            cloudFail(reply, 1005, "未授权");
            return;
        }
        Json::Value data(Json::objectValue);
        data["accessToken"] = token->second;
        cloudOk(reply, data);
    };
    addEndpoint("api/im/baidu-pan/oauth", driveToken);
    addEndpoint("api/im/one-drive/oauth", driveToken);

    // Rendezvous of the tunnel.
    addEndpoint("p2p/login", [st](SimRequest& request, SimReply& reply) {
        Json::Value body;
        // Rendezvous replies carry only a code, with no errorMsg; an absent, non-string or empty
        // peerId gives 400.
        if (!parseJson(request.body, body) || !body["peerId"].isString() || body["peerId"].asString().empty()) {
            reply.json["code"] = 400;
            return;
        }
        std::lock_guard<std::mutex> lock(st->mutex);
        st->loggedIn.push_back(body["peerId"].asString());
        reply.json["code"] = 0;
    });
    addEndpoint("p2p/register", [st](SimRequest& request, SimReply& reply) {
        Json::Value body;
        // An empty peerId is accepted here, unlike in p2p/login.
        if (!parseJson(request.body, body) || !body["peerId"].isString()) {
            reply.json["code"] = 400;
            return;
        }
        SimPeer peer;
        peer.peerId = body["peerId"].asString();
        // A type that is missing or not an unsigned integer defaults to 0x80.
        peer.type = body["type"].isUInt() ? body["type"].asUInt() : 0x80;
        const Json::Value& services = body["services"];
        if (services.isObject()) {
            for (const auto& name : services.getMemberNames()) peer.services[name] = services[name].asString();
        }
        std::lock_guard<std::mutex> lock(st->mutex);
        st->peers[peer.peerId] = peer;
        reply.json["code"] = 0;
    });
    addEndpoint("p2p/peer", [st](SimRequest& request, SimReply& reply) {
        auto it = request.query.find("peerId");
        std::string peerId = it == request.query.end() ? std::string() : urlDecode(it->second);
        // A request without a purpose parameter counts as a status query.
        bool statusQuery = request.query.find("purpose") == request.query.end();
        std::lock_guard<std::mutex> lock(st->mutex);
        auto peer = st->peers.find(peerId);
        if (peer == st->peers.end()) {
            reply.json["code"] = 404;
            reply.json["msg"] = "unknown peer";
            return;
        }
        SimPeer& p = peer->second;
        unsigned type = p.type;
        // While pendingQueries is nonzero the type is reported as 0xFFFF; a positive count drops
        // by one per status query only, so with 2 the first two status queries get 0xFFFF and the
        // third the real type, while queries with a purpose never consume it; a negative count
        // keeps 0xFFFF for good.
        if (p.pendingQueries != 0) {
            type = 0xFFFF;
            if (statusQuery && p.pendingQueries > 0) --p.pendingQueries;
        }
        Json::Value data(Json::objectValue);
        data["peerId"] = p.peerId;
        data["type"] = type;
        // All address fields are loopback with port 0, whatever the peer registered.
        data["localLoginAddr"] = "127.0.0.1:0";
        data["remoteLoginAddr"] = "127.0.0.1:0";
        data["localTunnelAddr"] = "127.0.0.1:0";
        data["remoteTunnelAddr"] = "127.0.0.1:0";
        data["remotePrivateAddr"] = "127.0.0.1";
        Json::Value services(Json::objectValue);
        for (const auto& [name, target] : p.services) services[name] = target;
        data["services"] = services;
        reply.json["code"] = 0;
        reply.json["data"] = data;
    });
}

}  // namespace qmsim
