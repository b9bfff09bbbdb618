// Device connection records, tunnel mappings and the choice of address.

#include <cstdlib>

#include "helper/ProcessHelper/ProcessHelper.h"
#include "quillmerecommon/TextConvert.h"

namespace {
// The decimal number at the start of a text (0 when there is none).
int leadingPort(const std::string& s) {
    // Digits are read up to the first non-digit, so "8080/tcp" gives 8080. Reading stops once the
    // value reaches 1000000, and anything above 65535 (say "70000") gives 0. Text that does not
    // start with a digit also gives 0.
    std::size_t i = 0;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 1000000) v = v * 10 + (s[i++] - '0');
    return v > 65535 ? 0 : static_cast<int>(v);
}
}  // namespace

bool ProcessHelper::getDeviceConnection(const std::string& deviceId, DeviceConnection& out) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it == deviceConnections_.end()) return false;
    out = it->second;
    return true;
}

bool ProcessHelper::getDeviceInfoJson(const std::string& deviceId, Json::Value& out) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it == deviceConnections_.end()) return false;
    out = it->second.deviceInfo;
    return true;
}

// True for any device with a record, even when its stored token answer lacks these members. The
// key and the access token are read from the same stored answer.
bool ProcessHelper::getDeviceToken(const std::string& deviceId, std::string& accessToken, std::string& key) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it == deviceConnections_.end()) return false;
    accessToken = JsonText(it->second.token, "access_token");
    key = JsonText(it->second.token, "key");
    return true;
}

// Neither setter creates a record: calls for a device without one are ignored. `channel` indexes
// the record's flags directly, so it must be one of the channel constants.
void ProcessHelper::setChannelUsable(const std::string& deviceId, int channel, bool usable) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it == deviceConnections_.end()) return;
    it->second.usable[channel] = usable;
}

void ProcessHelper::setChannelTried(const std::string& deviceId, int channel, bool tried) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it == deviceConnections_.end()) return;
    it->second.tried[channel] = tried;
}

void ProcessHelper::storeHello(const std::string& deviceId, const Json::Value& answer) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it != deviceConnections_.end()) it->second.hello = answer;
}

// Each stored token bumps the device's generation. A caller that remembered the generation before
// a refused request can then tell whether a newer token arrived, which is what renewDeviceToken
// compares. Without a record nothing is stored and nothing is bumped.
void ProcessHelper::storeToken(const std::string& deviceId, const Json::Value& answer) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it == deviceConnections_.end()) return;
    it->second.token = answer;
    ++tokenGenerations_[deviceId];
}

// Gives 0 for a device whose token was never stored, the same value as before its first store.
std::uint64_t ProcessHelper::getTokenGeneration(const std::string& deviceId) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = tokenGenerations_.find(deviceId);
    return it == tokenGenerations_.end() ? 0 : it->second;
}

void ProcessHelper::storeDeviceInfo(const std::string& deviceId, const Json::Value& answer) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it != deviceConnections_.end()) it->second.deviceInfo = answer;
}

// False for an unknown device. Otherwise every channel from CHANNEL_FIRST to CHANNEL_LAST must
// have been marked tried.
bool ProcessHelper::isAllChannelsTried(const std::string& deviceId) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it == deviceConnections_.end()) return false;
    for (int c = CHANNEL_FIRST; c <= CHANNEL_LAST; ++c)
        if (!it->second.tried[c]) return false;
    return true;
}

// Connected means a non-empty access token and at least one channel marked usable; either alone is
// not enough.
bool ProcessHelper::isDeviceConnected(const std::string& deviceId) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it == deviceConnections_.end()) return false;
    if (JsonText(it->second.token, "access_token").empty()) return false;
    for (int c = CHANNEL_FIRST; c <= CHANNEL_LAST; ++c)
        if (it->second.usable[c]) return true;
    return false;
}

// The port is always read from the connection info first. A P2P channel then takes the first
// tunnel mapping for this device, replacing both host and port with that mapping's host and local
// port. When the device has no mapping, or the channel is none of these kinds, `host` stays as the
// caller passed it and true is still returned.
bool ProcessHelper::getChannelAddress(const std::string& deviceId, int channel, std::string& host, int& port) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it == deviceConnections_.end()) return false;
    const Json::Value& info = it->second.connectionInfo;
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

// Channels are checked in order from CHANNEL_FIRST, and the first usable one decides. The nested
// call takes the same mutex again, which the recursive mutex allows.
bool ProcessHelper::getDeviceAddress(const std::string& deviceId, std::string& host, int& port) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    auto it = deviceConnections_.find(deviceId);
    if (it == deviceConnections_.end()) return false;
    for (int c = CHANNEL_FIRST; c <= CHANNEL_LAST; ++c)
        if (it->second.usable[c]) return getChannelAddress(deviceId, c, host, port);
    return false;
}

// The remark name wins over the nickname. With neither, a fixed label holding the device id in
// brackets is built and cut to 1023 characters.
std::wstring ProcessHelper::getDeviceDisplayName(const std::string& deviceId) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    Json::Value entry;
    getFriendByFaccId(entry, deviceId);
    std::string remark = JsonText(entry, "remarkName");
    if (!remark.empty()) return Utf8ToWide(remark);
    std::string nick = JsonText(entry, "nickname");
    if (!nick.empty()) return Utf8ToWide(nick);
    std::wstring name = L"未设置名称[" + AnsiToWide(deviceId) + L"]";
    if (name.size() > 1023) name.resize(1023);
    return name;
}

// Returns the list by value, so callers can walk it after the lock is released.
std::vector<P2pConnection> ProcessHelper::getTunnelMappings() {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    return tunnelMappings_;
}

// One mapping per device: a second mapping for a faccId already listed is refused with false, and
// the first one is kept.
bool ProcessHelper::addTunnelMapping(const P2pConnection& mapping) {
    std::lock_guard<std::recursive_mutex> g(deviceConnectionsMutex_);
    for (const P2pConnection& m : tunnelMappings_)
        if (m.faccId == mapping.faccId) return false;
    tunnelMappings_.push_back(mapping);
    return true;
}
