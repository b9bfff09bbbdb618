// The tunnel library's client of the rendezvous service (HTTP + JSON).
#pragma once

#include <map>
#include <string>

#include "platform/tunnel/PgTunnel.h"

namespace qm_tunnel {

// One HTTP exchange with the rendezvous: `method` "GET" or "POST" (a POST
// sends `body` as application/json), at most `timeoutMs` for connecting,
// sending and receiving. Fills `answer` with the answer's body; false when
// no answer came (or the exchange was stopped).
using RendezvousHttp = bool (*)(const std::string& method, const std::string& url, const std::string& body,
                                int timeoutMs, std::string& answer);
// The HTTP function the rendezvous client uses (the program's HTTP client,
// handed in by whoever starts the tunnel). Until one is set every exchange
// fails as "rendezvous not reached".
void setRendezvousHttp(RendezvousHttp http);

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
