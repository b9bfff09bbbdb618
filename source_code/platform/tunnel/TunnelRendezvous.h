// The tunnel library's client of the rendezvous service (HTTP + JSON).
#pragma once

#include <map>
#include <string>

#include "platform/tunnel/PgTunnel.h"

namespace qm_tunnel {

struct PeerRecord {
    P2pPeerInfo info;
    // peer-side address -> where it is reached from here
    std::map<std::string, std::string> services;
};

// POST /p2p/login {"peerId": id}. Returns a PG_TUNNEL_* code.
int rendezvousLogin(const std::string& server, const std::string& peerId);
// GET /p2p/peer?peerId=... Returns a PG_TUNNEL_* code; fills record on 0.
// `statusQuery`: a query of the peer's state (counted by the rendezvous as
// such), rather than a look-up of its services for a new mapping.
int rendezvousLookup(const std::string& server, const std::string& peerId, PeerRecord& record,
                     bool statusQuery);

}  // namespace qm_tunnel
