// The ids and secrets that the simulated cloud and devices accept. They equal
// the client's default settings; this is the simulator's one copy of them
// (the simulator shares no code with the client).
#pragma once

namespace qmsim {

// Cloud request signature.
inline constexpr const char* kAppId = "qmdesktop0000001";
inline constexpr const char* kAppSecret = "5f2b7c1e9a4d4c0b8e6f3a2d1c0b9e8f";

// Device API (getToken client id/password, DES key of the session key;
// DES uses its first 8 bytes).
inline constexpr const char* kDeviceClientId = "qmclient00000001";
inline constexpr const char* kDeviceClientPwd = "qmclientpass0001";
inline constexpr const char* kDeviceApiKey = "QmDevKey";

// Default cloud port of quillmere-sim (the client's default base URL).
inline constexpr int kDefaultCloudPort = 18080;

// The simulated account.
inline constexpr const char* kMobile = "13800000000";
inline constexpr const char* kPassword = "quillmere123";
inline constexpr long long kAccountId = 10001;

// The simulated devices (the first three letters tell the kind).
inline constexpr const char* kHardwareDeviceId = "vkh000000000001";
inline constexpr const char* kPcDeviceId = "vkp000000000001";
inline constexpr const char* kHardwarePeerId = "quillmere_dev_hw1";
inline constexpr const char* kPcPeerId = "quillmere_dev_pc1";

}  // namespace qmsim
