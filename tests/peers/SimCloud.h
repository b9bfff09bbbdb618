// The simulated cloud account service: login, device list, device addresses,
// device info, upgrade check, the two drive-token paths, plain files (avatar,
// device picture, installer) and the tunnel rendezvous.
//
// Every "api/..." request must carry the signed header block: appid equal to
// kAppId and sign = md5hex("appid=<appid>&platform=PC&timestamp=<ts>&token=
// <token>&appSecret=<kAppSecret>"). A request whose signature does not verify
// is refused with {"code": 1001, "errorMsg": "sign error"}. After a login,
// "token" must be the issued token (or empty for login itself); a wrong
// non-empty token gets code 1019.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "peers/SimHttp.h"

namespace qmsim {

// One device bound to the account, as the cloud knows it.
struct SimCloudDevice {
    std::string faccid;
    std::string nickname;
    std::string remarkName;
    std::string lanIp = "127.0.0.1";
    std::string ip = "localhost";
    int port = 0;
    bool online = true;
    std::string peerId;
    std::string nasVer = "1.2.3";
    std::string icon;  // picture URL ("" = none)
};

// A peer known to the rendezvous.
struct SimPeer {
    std::string peerId;
    unsigned type = 0x80;   // reported once ready
    int pendingQueries = 0; // answers 0xFFFF this many times first; -1: forever
    // peer-side address ("127.0.0.1:18315") -> where it really listens
    std::map<std::string, std::string> services;
};

class SimCloud : public SimHttpServer {
public:
    SimCloud();
    ~SimCloud() override;

    // The account (one). Login answers data {"token", "user": {...}}.
    void setAccount(const std::string& mobile, const std::string& password);
    std::string issuedToken() const;   // "" before the first login
    // Makes the current token invalid: later requests get code 1019.
    void revokeToken();

    void addDevice(const SimCloudDevice& device);
    void setDeviceOnline(const std::string& faccid, bool online);
    void setDeviceAddress(const std::string& faccid, const std::string& lanIp,
                          const std::string& ip, int port);
    // Other friend-list entries (accountType other than 100) for tests.
    void addFriend(const Json::Value& entry);

    // Upgrade answer "data" of api/nas/fw/getNewVersionV2.
    void setUpgradeData(const Json::Value& data);
    // Drive tokens answered for api/im/baidu-pan/oauth and one-drive/oauth.
    void setDriveToken(const std::string& openId, const std::string& accessToken);

    // Rendezvous.
    void registerPeer(const SimPeer& peer);
    void removePeer(const std::string& peerId);
    // Client peers that logged in through /p2p/login.
    std::vector<std::string> loggedInPeers() const;

    // URL of a plain file served by the cloud ("files/<name>").
    std::string fileUrl(const std::string& name) const;

    // The signature the cloud expects (exposed for self-tests).
    static std::string expectedSign(const std::string& appId, const std::string& timestamp,
                                    const std::string& token);

protected:
    bool admit(SimRequest& request, SimReply& reply) override;
    void applyErrorFault(const FaultSwitch& fault, SimRequest& request, SimReply& reply) override;

private:
    void installEndpoints();
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qmsim
