// The device records of the facade (kept in DeviceSessions) and the display
// name of a device.

#include "engine/ProcessHelper.h"
#include "quillmerecommon/TextConvert.h"

// Copies the whole record (address answer, hello, token, device information and both channel maps)
// under the sessions lock; with no record for the device it returns false and leaves out as it
// was.
bool ProcessHelper::getDeviceConnection(const std::string& deviceId, DeviceConnection& out) {
    return sessions_.get(deviceId, out);
}
bool ProcessHelper::getDeviceInfoJson(const std::string& deviceId, Json::Value& out) {
    return sessions_.deviceInfoJson(deviceId, out);
}
// True for any recorded device, even one with no stored token yet; both texts are read from the
// stored getToken answer.
bool ProcessHelper::getDeviceToken(const std::string& deviceId, std::string& accessToken, std::string& key) {
    return sessions_.token(deviceId, accessToken, key);
}
// This and the other setters and stores below change nothing for a device without a record,
// because records are only created when connection info is stored.
void ProcessHelper::setChannelUsable(const std::string& deviceId, int channel, bool usable) {
    sessions_.setChannelUsable(deviceId, channel, usable);
}
void ProcessHelper::setChannelTried(const std::string& deviceId, int channel, bool tried) {
    sessions_.setChannelTried(deviceId, channel, tried);
}
void ProcessHelper::storeHello(const std::string& deviceId, const Json::Value& answer) {
    sessions_.storeHello(deviceId, answer);
}
void ProcessHelper::storeToken(const std::string& deviceId, const Json::Value& answer) {
    sessions_.storeToken(deviceId, answer);
}
// Returns the number of tokens stored for the device, or 0 before the first. A caller can compare
// it before and after a wait to see whether a new token arrived. clear() resets it to 0.
std::uint64_t ProcessHelper::getTokenGeneration(const std::string& deviceId) {
    return sessions_.tokenGeneration(deviceId);
}
void ProcessHelper::storeDeviceInfo(const std::string& deviceId, const Json::Value& answer) {
    sessions_.storeDeviceInfo(deviceId, answer);
}
bool ProcessHelper::isAllChannelsTried(const std::string& deviceId) { return sessions_.allChannelsTried(deviceId); }
// True only with a non-empty access token and at least one channel whose last hello succeeded.
bool ProcessHelper::isDeviceConnected(const std::string& deviceId) { return sessions_.connected(deviceId); }
bool ProcessHelper::getChannelAddress(const std::string& deviceId, int channel, std::string& host, int& port) {
    return sessions_.channelAddress(deviceId, channel, host, port);
}
bool ProcessHelper::getDeviceAddress(const std::string& deviceId, std::string& host, int& port) {
    return sessions_.deviceAddress(deviceId, host, port);
}
std::vector<P2pConnection> ProcessHelper::getTunnelMappings() { return sessions_.tunnelMappings(); }
bool ProcessHelper::addTunnelMapping(const P2pConnection& mapping) { return sessions_.addTunnelMapping(mapping); }

// Prefers the friend entry's remark name, then its nickname. With neither, it uses a fixed label
// followed by the device id in brackets, cut to 1023 wide characters.
std::wstring ProcessHelper::getDeviceDisplayName(const std::string& deviceId) {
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
