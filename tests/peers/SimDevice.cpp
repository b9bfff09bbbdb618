/*
 * Implements the simulated device's request front end and its built-in endpoints. Per-device state
 * (the issued token, session key, revoke flag, space figures and the set of endpoints that need no
 * token) sits in a shared State guarded by one mutex, and the handlers capture that pointer. Every
 * request goes through admit first. For a PC-hosted device, admit opens the DES envelope into
 * params; then, unless the endpoint is open, it compares access_token with the token issued by
 * getToken. getToken is the only place that sets the token and the session key that later requests
 * must match.
 */
#include "peers/SimDevice.h"

#include <mutex>

#include "peers/SimCloud.h"
#include "peers/SimCrypto.h"
#include "peers/SimJson.h"
#include "peers/SimSecrets.h"

namespace qmsim {

// open starts with helloQZ and getToken, so a client can greet the device and get a token without
// already having one. addDeviceEndpoint adds names to this set or removes them.
struct SimDevice::State {
    std::mutex mutex;
    std::string accessToken;
    std::string sessionKey;
    bool revoked = false;
    unsigned long long allSpace = 2000000000000ULL;
    unsigned long long usedSpace = 123456789ULL;
    std::set<std::string> open{"helloQZ", "getToken"};
};

namespace {

// Device errors use the key err_msg. The reply JSON is replaced by a fresh object, so members a
// handler wrote before failing are dropped.
void deviceFail(SimReply& reply, int code, const std::string& message) {
    reply.json = Json::Value(Json::objectValue);
    reply.json["code"] = code;
    reply.json["err_msg"] = message;
}

// A missing parameter reads as an empty string, so handlers compare against the expected value
// without a separate presence check.
std::string queryValue(const SimRequest& request, const std::string& name) {
    auto it = request.query.find(name);
    return it == request.query.end() ? std::string() : it->second;
}

}  // namespace

SimDevice::SimDevice(SimDeviceKind kind, const std::string& faccid)
    : kind_(kind), faccid_(faccid), state_(std::make_shared<State>()) {
    installEndpoints();
}

// Handlers use this object: the server stops before its members go.
SimDevice::~SimDevice() { stop(); }

// Read under the lock because getToken, running on server threads, writes these fields.
std::string SimDevice::accessToken() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->accessToken;
}

std::string SimDevice::sessionKey() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->sessionKey;
}

void SimDevice::revokeToken() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->revoked = true;
}

// Unlike revokeToken, a restart also clears the key and lifts the revoke flag. An old token then
// fails because it no longer equals the empty stored token. A PC-hosted envelope fails because the
// empty key is shorter than 8 bytes, which admit answers with 3023.
void SimDevice::restart() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->accessToken.clear();
    state_->sessionKey.clear();
    state_->revoked = false;
}

void SimDevice::setSpace(unsigned long long all, unsigned long long used) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->allSpace = all;
    state_->usedSpace = used;
}

void SimDevice::refuseLan(bool refuse) {
    std::string address = "127.0.0.1:" + std::to_string(port());
    if (refuse) refuseHost(address); else acceptHost(address);
}

void SimDevice::refuseWan(bool refuse) {
    std::string address = "localhost:" + std::to_string(port());
    if (refuse) refuseHost(address); else acceptHost(address);
}

// Registering an endpoint with open false also removes an earlier open entry of the same name. The
// open set is updated before the handler is added, so admit applies the chosen token rule from the
// first request onward.
void SimDevice::addDeviceEndpoint(const std::string& endpoint, SimHandler handler, bool open) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (open) {
            state_->open.insert(endpoint);
        } else {
            state_->open.erase(endpoint);
        }
    }
    addEndpoint(endpoint, std::move(handler));
}

// Checks run in a fixed order: the text must be a JSON object, then the fixed members must match,
// then a session key of at least 8 bytes must exist, then data must decode from Base64 and decrypt
// with that key, and finally the plain text must be a JSON object. error names the first check
// that failed.
bool SimDevice::openEnvelope(const std::string& envelopeJson, Json::Value& params, std::string& error) const {
    Json::Value env;
    if (!parseJson(envelopeJson, env) || !env.isObject()) {
        error = "envelope is not JSON";
        return false;
    }
    if (!env["data"].isString() || !env["enType"].isInt() || env["enType"].asInt() != 1 ||
        env["platform"].asString() != "DesktopWindows" || !env["verno"].isIntegral() || !env["version"].isString()) {
        error = "envelope members missing or wrong";
        return false;
    }
    std::string key = sessionKey();
    if (key.size() < 8) {
        error = "no session key";
        return false;
    }
    std::string cipher, plain;
    if (!base64Decode(env["data"].asString(), cipher) || !desDecrypt(cipher, key, plain)) {
        error = "data does not decrypt";
        return false;
    }
    if (!parseJson(plain, params) || !params.isObject()) {
        error = "parameters are not JSON";
        return false;
    }
    return true;
}

// The GET form carries the whole envelope JSON Base64-encoded in the data query parameter, so it
// is decoded once more before the common path.
bool SimDevice::openEnvelopeBase64(const std::string& base64, Json::Value& params, std::string& error) const {
    std::string json;
    if (!base64Decode(base64, json)) {
        error = "envelope is not Base64";
        return false;
    }
    return openEnvelope(json, params, error);
}

// First reads whether the endpoint is open, then builds params, then checks the token only for
// endpoints that are not open. A decryption failure therefore answers 3023 even on an open
// endpoint.
bool SimDevice::admit(SimRequest& request, SimReply& reply) {
    bool open;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        open = state_->open.count(request.endpoint) > 0;
    }
    std::string token;
    request.params = Json::Value(Json::objectValue);
    bool enveloped = false;
    // A PC-hosted device accepts two envelope forms: data in the query, or a POST body that starts
    // with '{'. Any other request falls through to plain query parameters, as on a hardware
    // device.
    if (kind_ == SimDeviceKind::PcHosted) {
        std::string error;
        auto data = request.query.find("data");
        if (data != request.query.end()) {
            enveloped = true;
            if (!openEnvelopeBase64(data->second, request.params, error)) {
                deviceFail(reply, 3023, "解密数据失败: " + error);
                return false;
            }
        } else if (request.method == "POST" && !request.body.empty() && request.body[0] == '{') {
            enveloped = true;
            if (!openEnvelope(request.body, request.params, error)) {
                deviceFail(reply, 3023, "解密数据失败: " + error);
                return false;
            }
        }
    }
    // Once an envelope was opened, query members are not merged in, so access_token must come from
    // inside the decrypted parameters.
    if (!enveloped) {
        for (const auto& [name, value] : request.query) request.params[name] = value;
    }
    if (open) return true;
    token = request.params["access_token"].isString() ? request.params["access_token"].asString() : "";
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A revoked token fails even when it matches. An empty token never passes, including before
    // the first getToken, when the stored token is also empty.
    if (token.empty() || state_->revoked || token != state_->accessToken) {
        deviceFail(reply, tokenInvalidCode(), "请求token无效");
        return false;
    }
    return true;
}

// TokenExpired revokes the token, so requests after the fault keep failing and not only this one.
// Every other kind that reaches this method answers with fault.code.
void SimDevice::applyErrorFault(const FaultSwitch& fault, SimRequest&, SimReply& reply) {
    switch (fault.kind) {
        case FaultKind::TokenExpired:
            revokeToken();
            deviceFail(reply, tokenInvalidCode(), "请求token无效");
            break;
        case FaultKind::Unbound:
            deviceFail(reply, unboundCode(), kind_ == SimDeviceKind::Hardware ? "用户尚未绑定设备" : "该用户已解绑");
            break;
        default:
            deviceFail(reply, fault.code, "simulated error");
    }
}

void SimDevice::installEndpoints() {
    std::shared_ptr<State> st = state_;

    // Answers only when device_flag is this device's faccid and platform is DesktopWindows.
    // device_type is 1 for hardware and 2 for a PC-hosted device.
    addEndpoint("helloQZ", [this](SimRequest& request, SimReply& reply) {
        if (queryValue(request, "device_flag") != faccid_ || queryValue(request, "platform") != "DesktopWindows") {
            deviceFail(reply, 2025, "设备无效");
            return;
        }
        reply.json["code"] = 0;
        reply.json["err_msg"] = "";
        reply.json["device_flag"] = faccid_;
        reply.json["device_type"] = kind_ == SimDeviceKind::Hardware ? 1 : 2;
        reply.json["version"] = "1.2.3";
    });

    // The checks run in a fixed order, each with its own code: grant type 2001, cookie 2002,
    // client credentials 2013, request parameters 2015. The cookie is compared with the cloud's
    // issued token only after setCloud; without a cloud, any non-empty cookie passes.
    addEndpoint("getToken", [this, st](SimRequest& request, SimReply& reply) {
        if (queryValue(request, "grant_type") != "cookie") {
            deviceFail(reply, 2001, "grant类型无效");
            return;
        }
        std::string cookie = queryValue(request, "cookie");
        if (cookie.empty() || (cloud_ && cookie != cloud_->issuedToken())) {
            deviceFail(reply, 2002, "cookie无效");
            return;
        }
        if (queryValue(request, "client_id") != kDeviceClientId ||
            queryValue(request, "client_pwd") != kDeviceClientPwd) {
            deviceFail(reply, 2013, "key无效");
            return;
        }
        if (queryValue(request, "device_type") != "3" || queryValue(request, "device_info").empty() ||
            queryValue(request, "platform") != "DesktopWindows") {
            deviceFail(reply, 2015, "请求参数无效");
            return;
        }
        // The session key is sent back DES-encrypted with kDeviceApiKey and Base64-encoded in key,
        // and the client needs it to build later envelopes. Each success replaces both the token
        // and the key and clears revocation, so earlier tokens stop matching.
        std::string sessionKey = randomText(16);
        std::string cipher;
        if (!desEncrypt(sessionKey, kDeviceApiKey, cipher)) {
            deviceFail(reply, 2011, "未知异常");
            return;
        }
        std::lock_guard<std::mutex> lock(st->mutex);
        st->accessToken = randomText(32);
        st->sessionKey = sessionKey;
        st->revoked = false;
        reply.json["code"] = 0;
        reply.json["err_msg"] = "";
        reply.json["access_token"] = st->accessToken;
        reply.json["key"] = base64Encode(cipher);
        reply.json["expires_in"] = 86400;
    });

    // One handler serves both space endpoints, and only getDeviceInfo adds the identity members.
    // The figures are sent as UInt64 so totals above the 32-bit range keep their value.
    auto space = [this, st](SimRequest& request, SimReply& reply) {
        std::lock_guard<std::mutex> lock(st->mutex);
        reply.json["code"] = 0;
        reply.json["err_msg"] = "";
        reply.json["all_space"] = Json::UInt64(st->allSpace);
        reply.json["used_space"] = Json::UInt64(st->usedSpace);
        if (request.endpoint == "getDeviceInfo") {
            reply.json["device_flag"] = faccid_;
            reply.json["mac"] = kind_ == SimDeviceKind::Hardware ? "02:00:00:00:00:01" : "02:00:00:00:00:02";
            reply.json["manufacturer"] = "QuillMere Labs";
            reply.json["productModel"] = kind_ == SimDeviceKind::Hardware ? "QM-Box 1" : "QM-PC";
        }
    };
    addEndpoint("getDeviceInfo", space);
    // Only a hardware device serves getMyUsedSpace. A PC-hosted device gets its space figures from
    // getDeviceInfo alone.
    if (kind_ == SimDeviceKind::Hardware) addEndpoint("getMyUsedSpace", space);
}

}  // namespace qmsim
