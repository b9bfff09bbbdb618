#pragma once
// Per-device connection record and recorded tunnel mappings.

#include <map>
#include <string>

#include <json/value.h>

#include "quillmerecommon/DeviceKind.h"

// Ways of reaching a device, in order of preference (lower wins).
constexpr int CHANNEL_LAN = 1;
constexpr int CHANNEL_WAN = 2;
constexpr int CHANNEL_P2P_80 = 3;
constexpr int CHANNEL_P2P_81 = 4;
constexpr int CHANNEL_P2P_82 = 5;
constexpr int CHANNEL_P2P_83 = 6;
constexpr int CHANNEL_FIRST = CHANNEL_LAN;
constexpr int CHANNEL_LAST = CHANNEL_P2P_83;

struct DeviceConnection {
    Json::Value connectionInfo;  // "data" of the cloud's address answer (ConnectionInfo)
    Json::Value hello;           // last successful hello answer
    Json::Value token;           // getToken answer ("access_token", "key")
    Json::Value deviceInfo;      // device-information answer
    std::map<int, bool> usable;  // channel -> last hello succeeded
    std::map<int, bool> tried;   // channel -> hello completed in this attempt

    DeviceConnection() {
        for (int c = CHANNEL_FIRST; c <= CHANNEL_LAST; ++c) {
            usable[c] = false;
            tried[c] = false;
        }
    }
};

// One recorded tunnel mapping (at most one per device).
struct P2pConnection {
    int peerType = 0;  // 0x80..0x83
    int localPort = 0;
    std::string host;        // "127.0.0.1"
    std::string faccId;      // device id
    std::string peerId;
    std::string clientAddr;  // "127.0.0.1:<local port>"
    std::string listenAddr;  // "127.0.0.1:18315"
};

