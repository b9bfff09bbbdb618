// Device connection records, tunnel mappings and the choice of address.

#include "engine/DeviceSessions.h"

#include "engine/HttpResult.h"

namespace {
// The decimal number at the start of a text (0 when there is none).
int leadingPort(const std::string& s) {
    // Reads at most seven digits, so v stays small. For example, "8080/x" gives 8080, "70000"
    // gives 0, "1234567890" stops at 1234567 and gives 0, and "abc" gives 0.
    std::size_t i = 0;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 1000000) v = v * 10 + (s[i++] - '0');
    return v > 65535 ? 0 : static_cast<int>(v);
}
}  // namespace

// Every method here takes lock_ for its whole body. The readers copy values out, so callers never
// hold references into records_.
bool DeviceSessions::get(const std::string& deviceId, DeviceConnection& out) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it == records_.end()) return false;
    out = it->second;
    return true;
}

bool DeviceSessions::deviceInfoJson(const std::string& deviceId, Json::Value& out) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it == records_.end()) return false;
    out = it->second.deviceInfo;
    return true;
}

bool DeviceSessions::token(const std::string& deviceId, std::string& accessToken, std::string& key) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it == records_.end()) return false;
    accessToken = JsonText(it->second.token, "access_token");
    key = JsonText(it->second.token, "key");
    return true;
}

void DeviceSessions::setChannelUsable(const std::string& deviceId, int channel, bool usable) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it != records_.end()) it->second.usable[channel] = usable;
}

void DeviceSessions::setChannelTried(const std::string& deviceId, int channel, bool tried) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it != records_.end()) it->second.tried[channel] = tried;
}

void DeviceSessions::storeHello(const std::string& deviceId, const Json::Value& answer) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it != records_.end()) it->second.hello = answer;
}

void DeviceSessions::storeToken(const std::string& deviceId, const Json::Value& answer) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it == records_.end()) return;
    it->second.token = answer;
    // The generation rises only when a record exists to hold the token.
    ++tokenGenerations_[deviceId];
}

std::uint64_t DeviceSessions::tokenGeneration(const std::string& deviceId) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = tokenGenerations_.find(deviceId);
    return it == tokenGenerations_.end() ? 0 : it->second;
}

void DeviceSessions::storeDeviceInfo(const std::string& deviceId, const Json::Value& answer) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it != records_.end()) it->second.deviceInfo = answer;
}

// False for an unknown device. Otherwise every channel from CHANNEL_FIRST to CHANNEL_LAST must
// have completed a hello in this attempt.
bool DeviceSessions::allChannelsTried(const std::string& deviceId) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it == records_.end()) return false;
    for (int c = CHANNEL_FIRST; c <= CHANNEL_LAST; ++c) {
        auto t = it->second.tried.find(c);
        if (t == it->second.tried.end() || !t->second) return false;
    }
    return true;
}

bool DeviceSessions::connected(const std::string& deviceId) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it == records_.end()) return false;
    if (JsonText(it->second.token, "access_token").empty()) return false;
    for (int c = CHANNEL_FIRST; c <= CHANNEL_LAST; ++c) {
        auto u = it->second.usable.find(c);
        if (u != it->second.usable.end() && u->second) return true;
    }
    return false;
}

// The caller must already hold lock_. The result is always true, and port starts from the info's
// "port". A tunnel channel takes host and port from the device's mapping when there is one;
// otherwise host keeps the caller's value. All four tunnel channels resolve to the same mapping.
bool DeviceSessions::channelAddressLocked(const DeviceConnection& record, const std::string& deviceId, int channel,
                                          std::string& host, int& port) const {
    const Json::Value& info = record.connectionInfo;
    port = leadingPort(JsonText(info, "port"));
    if (channel == CHANNEL_LAN) {
        host = JsonText(info, "lanIp");
    } else if (channel == CHANNEL_WAN) {
        host = JsonText(info, "ip");
    } else if (channel >= CHANNEL_P2P_80 && channel <= CHANNEL_P2P_83) {
        for (const P2pConnection& m : tunnelMappings_) {
            if (m.faccId == deviceId) {
                host = m.host;
                port = m.localPort;
                break;
            }
        }
    }
    return true;
}

bool DeviceSessions::channelAddress(const std::string& deviceId, int channel, std::string& host, int& port) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it == records_.end()) return false;
    return channelAddressLocked(it->second, deviceId, channel, host, port);
}

// Picks the lowest-numbered usable channel, i.e. the preferred one. For example, with LAN unusable
// and WAN usable it gives "ip" and the info's port.
bool DeviceSessions::deviceAddress(const std::string& deviceId, std::string& host, int& port) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it == records_.end()) return false;
    for (int c = CHANNEL_FIRST; c <= CHANNEL_LAST; ++c) {
        auto u = it->second.usable.find(c);
        if (u != it->second.usable.end() && u->second)
            return channelAddressLocked(it->second, deviceId, c, host, port);
    }
    return false;
}

// Returns a copy, so the caller can walk the mappings without the lock.
std::vector<P2pConnection> DeviceSessions::tunnelMappings() const {
    std::lock_guard<std::mutex> g(lock_);
    return tunnelMappings_;
}

// The first mapping for a device wins; a later one with the same device id is refused with false,
// which keeps one mapping per device.
bool DeviceSessions::addTunnelMapping(const P2pConnection& mapping) {
    std::lock_guard<std::mutex> g(lock_);
    for (const P2pConnection& m : tunnelMappings_)
        if (m.faccId == mapping.faccId) return false;
    tunnelMappings_.push_back(mapping);
    return true;
}

// A device seen for the first time gets a fresh record and returns before any flag is set. Neither
// the tunnel check nor the reset of tried flags runs for it.
DeviceSessions::ConnectionInfoStored DeviceSessions::storeConnectionInfo(const std::string& deviceId,
                                                                         const Json::Value& info, bool wasConnected) {
    ConnectionInfoStored out;
    std::lock_guard<std::mutex> g(lock_);
    auto it = records_.find(deviceId);
    if (it == records_.end()) {
        DeviceConnection record;
        record.connectionInfo = info;
        records_.emplace(deviceId, std::move(record));
        return out;
    }
    if (JsonText(it->second.connectionInfo, "lanIp") != JsonText(info, "lanIp")) {
        DeviceConnection fresh;
        fresh.connectionInfo = info;
        it->second = std::move(fresh);
    }
    if (wasConnected) {
        for (int c = CHANNEL_P2P_80; c <= CHANNEL_P2P_83; ++c) {
            auto u = it->second.usable.find(c);
            if (u != it->second.usable.end() && u->second) out.tunnelUsable = true;
        }
    } else {
        // Clearing the tried flags restarts allChannelsTried for the new attempt; usable flags are
        // kept.
        for (auto& [c, tried] : it->second.tried) tried = false;
        out.announceConnecting = true;
    }
    return out;
}

// Tokens and tunnel mappings go too, and token generations restart from 0.
void DeviceSessions::clear() {
    std::lock_guard<std::mutex> g(lock_);
    records_.clear();
    tunnelMappings_.clear();
    tokenGenerations_.clear();
}
