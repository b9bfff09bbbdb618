// A simulated storage device: hardware ("vkh...") or PC-hosted ("vkp...").
//
// Serves on 127.0.0.1 with a port chosen at start. The cloud announces it
// with lanIp "127.0.0.1" and ip "localhost" on the same port, so both the
// local and the internet channel reach it; refuseLan() / refuseWan() make
// one of them fail (connection dropped) while a tunnel still reaches it.
//
// Built in: helloQZ, getToken, getDeviceInfo (PC-hosted: envelope form and
// query form), getMyUsedSpace (hardware). Further endpoints are added with
// addDeviceEndpoint; the front end has already checked the access token
// (unless the endpoint is registered as open) and, for a PC-hosted device,
// decrypted the "data" envelope into SimRequest::params.
#pragma once

#include <set>
#include <string>

#include "peers/SimHttp.h"

namespace qmsim {

enum class SimDeviceKind { Hardware, PcHosted };

class SimCloud;

class SimDevice : public SimHttpServer {
public:
    SimDevice(SimDeviceKind kind, const std::string& faccid);
    ~SimDevice() override;

    SimDeviceKind kind() const { return kind_; }
    const std::string& faccid() const { return faccid_; }

    // getToken accepts a cookie only when it is the cloud's issued token
    // (when a cloud is set); client id and password must match kDeviceClient*.
    void setCloud(SimCloud* cloud) { cloud_ = cloud; }

    // The access token and session key issued by the last getToken ("" before).
    std::string accessToken() const;
    std::string sessionKey() const;
    // Invalidates the issued token (requests then get 2004 / 3012).
    void revokeToken();
    // A restart: the device forgets its token and session key. Requests with
    // the old token get 2004 (hardware); a PC-hosted device cannot open
    // anything encrypted with the old key and answers 3023.
    void restart();
    // Token requests this device received (answered or refused).
    int tokenRequestCount() const { return requestCount("getToken"); }

    void setSpace(unsigned long long all, unsigned long long used);

    // Makes the local channel (lanIp "127.0.0.1" and this device's port) or
    // the internet channel ("localhost" and this port) fail with a dropped
    // connection. Requests through a tunnel mapping arrive with another port
    // in their Host header and are still served. Call after start().
    void refuseLan(bool refuse = true);
    void refuseWan(bool refuse = true);

    // Adds an endpoint. `open`: no access token needed.
    void addDeviceEndpoint(const std::string& endpoint, SimHandler handler, bool open = false);

    // Codes of this kind of device.
    int tokenInvalidCode() const { return kind_ == SimDeviceKind::Hardware ? 2004 : 3012; }
    int unboundCode() const { return kind_ == SimDeviceKind::Hardware ? 2078 : 3025; }

    // Envelope helpers (exposed for self-tests): decrypt a "data" value of a
    // GET (Base64 of the envelope JSON) or a POST body (the envelope JSON).
    bool openEnvelope(const std::string& envelopeJson, Json::Value& params, std::string& error) const;
    bool openEnvelopeBase64(const std::string& base64, Json::Value& params, std::string& error) const;

protected:
    bool admit(SimRequest& request, SimReply& reply) override;
    void applyErrorFault(const FaultSwitch& fault, SimRequest& request, SimReply& reply) override;

private:
    void installEndpoints();
    SimDeviceKind kind_;
    std::string faccid_;
    SimCloud* cloud_ = nullptr;
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qmsim
