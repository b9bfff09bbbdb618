// Thin wrapper over the peer-to-peer tunnel library (platform/tunnel), whose
// entry points are looked up by ordinal. All prints go to standard output and
// serve diagnosis only. The ProcessHelper side (tunnelStarted, the local port
// counters, the set-up worker) builds on these functions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/tunnel/PgTunnel.h"

// Name of the tunnel configuration file.
inline constexpr const char* P2P_TUNNEL_CONFIG_FILE = "quillmereTunnel.cfg";
// Prefix of this PC's peer id ("quillmere_pc_" + seconds since 1970).
inline constexpr const char* P2P_PC_PEER_ID_PREFIX = "quillmere_pc_";

// Reads the configuration, sets this PC's peer id ("quillmere_pc_<secs>"),
// registers the event callback and starts the tunnel. False when the
// configuration cannot be read or the tunnel does not start.
bool startP2pTunnel();
// Stops the tunnel (ordinal 3): every mapping is closed.
void stopP2pTunnel();
// This PC's peer id as made by the last startP2pTunnel ("" before).
std::string getP2pLocalPeerId();

// Puts the id between "(DevID){" and the next "}" of the configuration text.
// An empty id, or a text without "(DevID){...}", leaves the text unchanged.
void setTunnelDevId(std::string& configText, const std::string& id);

// Peer information (ordinal 11); a zeroed record (type 0) on error.
P2pPeerInfo getP2pPeerInfo(const std::string& peerId);

// Adds / deletes the mapping of the peer-side address to the local address
// (ordinals 12 and 13). Return the library's error code, 0 for success.
// `clientAddr` receives the local address mapped (where a local port 0 has
// the port the system chose).
int32_t addP2pConnect(const std::string& peerId, const std::string& peerAddr,
                      const std::string& localAddr, std::string* clientAddr = nullptr);
int32_t deleteP2pConnect(const std::string& peerId, const std::string& peerAddr,
                         const std::string& localAddr);

// The callbacks handed to the library (called on the library's threads).
extern "C" void onP2pTunnelEvent(uint32_t uEvent, const char* sParam);
extern "C" void onP2pTunnelLog(uint32_t uLevel, const char* sLog);
