#pragma once
// The device sessions of the engine: one connection record per device (the
// cloud's connection information, hello, token and device information, and
// which channels were tried and work), the tunnel mappings and the token
// generations. Thread-safe; every call takes the one lock briefly and calls
// nothing outside this object while it holds it.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "engine/DeviceConnection.h"

class DeviceSessions {
public:
    bool get(const std::string& deviceId, DeviceConnection& out) const;
    bool deviceInfoJson(const std::string& deviceId, Json::Value& out) const;
    bool token(const std::string& deviceId, std::string& accessToken, std::string& key) const;
    bool allChannelsTried(const std::string& deviceId) const;
    bool connected(const std::string& deviceId) const;
    bool channelAddress(const std::string& deviceId, int channel, std::string& host, int& port) const;
    // The address of the first usable channel.
    bool deviceAddress(const std::string& deviceId, std::string& host, int& port) const;
    std::uint64_t tokenGeneration(const std::string& deviceId) const;
    std::vector<P2pConnection> tunnelMappings() const;

    void setChannelUsable(const std::string& deviceId, int channel, bool usable);
    void setChannelTried(const std::string& deviceId, int channel, bool tried);
    void storeHello(const std::string& deviceId, const Json::Value& answer);
    // A new token; the device's token generation moves on.
    void storeToken(const std::string& deviceId, const Json::Value& answer);
    void storeDeviceInfo(const std::string& deviceId, const Json::Value& answer);
    // False when the device has a mapping already.
    bool addTunnelMapping(const P2pConnection& mapping);

    // The cloud's connection information of a device. A new device gets a
    // record; a device whose LAN address changed starts afresh. For a device
    // not connected, every channel counts as untried again.
    struct ConnectionInfoStored {
        bool tunnelUsable = false;        // connected, and over the tunnel
        bool announceConnecting = false;  // a known device not connected
    };
    ConnectionInfoStored storeConnectionInfo(const std::string& deviceId, const Json::Value& info, bool wasConnected);

    // Forgets every record, mapping and generation (engine stop).
    void clear();

private:
    bool channelAddressLocked(const DeviceConnection& record, const std::string& deviceId, int channel,
                              std::string& host, int& port) const;

    mutable std::mutex lock_;  // guards records_, tunnelMappings_ and tokenGenerations_
    std::map<std::string, DeviceConnection> records_;
    std::vector<P2pConnection> tunnelMappings_;
    std::map<std::string, std::uint64_t> tokenGenerations_;
};
