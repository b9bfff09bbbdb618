/* The peer-to-peer tunnel library, reached through a C function table.
 *
 * Every entry point is a plain C function; texts are narrow NUL-terminated
 * texts; every result is an int error code, 0 for success. The program looks
 * the entry points up by ordinal, as with the original closed library:
 *
 *   ordinal  role
 *     1      read the configuration file into a buffer        PgTunnelSysInfoFn
 *     2      start the tunnel                                 PgTunnelStartFn
 *     3      stop the tunnel                                  PgTunnelStopFn
 *    11      peer information                                 PgTunnelPeerInfoFn
 *    12      add a port mapping                               PgTunnelConnectAddFn
 *    13      delete a port mapping                            PgTunnelConnectDeleteFn
 *    23      register the event callback                      PgTunnelCallbackSetFn
 *
 * How this implementation works: the configuration file (default name
 * "quillmereTunnel.cfg") holds items "(Name){value}"; "(DevID){...}" is this
 * PC's peer id and "(SvrAddr){host:port}" the rendezvous service. Start logs
 * this peer in at the rendezvous. Peer information asks the rendezvous about
 * a peer id. Adding a mapping asks the rendezvous where the peer serves the
 * peer-side address, then listens on the local address (127.0.0.1:port) and
 * forwards every accepted connection to it, bytes both ways. Local
 * addresses must be loopback addresses (127.x.x.x).
 *
 * Rendezvous protocol (HTTP, JSON answers {"code":0,...}):
 *   POST /p2p/login     {"peerId":"..."}                 -> {"code":0}
 *   GET  /p2p/peer?peerId=ID                             ->
 *        {"code":0,"data":{"peerId":ID,"type":128,
 *                          "localLoginAddr":"..","remoteLoginAddr":"..",
 *                          "localTunnelAddr":"..","remoteTunnelAddr":"..",
 *                          "remotePrivateAddr":"..",
 *                          "services":{"127.0.0.1:18315":"127.0.0.1:40123"}}}
 *        code 404 (or any non-zero code): unknown peer
 *   POST /p2p/register  {"peerId":ID,"type":128,"services":{...}}  (peers)
 *
 * Relative configuration file names are looked up in the folder named by the
 * environment variable QUILLMERE_TUNNEL_DIR, else beside the executable, else
 * in the current folder.
 */
#ifndef QUILLMERE_PLATFORM_TUNNEL_PGTUNNEL_H
#define QUILLMERE_PLATFORM_TUNNEL_PGTUNNEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Filled by ordinal 11; 452 bytes. */
typedef struct P2pPeerInfo {
    char peerId[128];
    uint32_t type; /* 0 or 0xFFFF: not reachable yet; 0x80..0x83: reachable */
    char localLoginAddr[64];
    char remoteLoginAddr[64];
    char localTunnelAddr[64];
    char remoteTunnelAddr[64];
    char remotePrivateAddr[64];
} P2pPeerInfo;

#define PG_TUNNEL_PEER_TYPE_NONE 0u
#define PG_TUNNEL_PEER_TYPE_PENDING 0xFFFFu
#define PG_TUNNEL_SYSINFO_SIZE 256
#define PG_TUNNEL_CONNECT_OUT_SIZE 64

/* Error codes of this implementation. */
enum {
    PG_TUNNEL_OK = 0,
    PG_TUNNEL_ERR_PARAM = 1,        /* missing or malformed argument */
    PG_TUNNEL_ERR_NO_CONFIG = 2,    /* configuration file missing or unreadable */
    PG_TUNNEL_ERR_BUFFER = 3,       /* configuration does not fit the buffer */
    PG_TUNNEL_ERR_NOT_STARTED = 4,  /* call before a successful start */
    PG_TUNNEL_ERR_RENDEZVOUS = 5,   /* rendezvous unreachable or bad answer */
    PG_TUNNEL_ERR_PEER_UNKNOWN = 6, /* the rendezvous does not know the peer */
    PG_TUNNEL_ERR_NO_SERVICE = 7,   /* the peer does not serve that address */
    PG_TUNNEL_ERR_BIND = 8,         /* local address cannot be listened on */
    PG_TUNNEL_ERR_NO_MAPPING = 9,   /* delete of a mapping that does not exist */
    PG_TUNNEL_ERR_EXISTS = 10       /* mapping on that local address exists */
};

/* Event numbers passed to the event callback (text: "peerId,localAddr"). */
enum {
    PG_TUNNEL_EVENT_MAPPING_ADDED = 1,
    PG_TUNNEL_EVENT_MAPPING_DELETED = 2,
    PG_TUNNEL_EVENT_SESSION_OPEN = 3,  /* a local client was connected through */
    PG_TUNNEL_EVENT_SESSION_FAIL = 4,  /* the peer side could not be reached */
    PG_TUNNEL_EVENT_STOPPED = 5
};

typedef void (*PgTunnelEventCallback)(uint32_t uEvent, const char* sParam);
typedef void (*PgTunnelLogCallback)(uint32_t uLevel, const char* sLog);

/* 1 */ typedef int (*PgTunnelSysInfoFn)(const char* sCfgFile, char* sBuf, uint32_t uSize);
/* 2 */ typedef int (*PgTunnelStartFn)(const char* sCfgFile, const char* sCfgText,
                                      uint32_t uOption, PgTunnelLogCallback pfnLog);
/* 3 */ typedef void (*PgTunnelStopFn)(void);
/* 11 */ typedef int (*PgTunnelPeerInfoFn)(const char* sPeerId, P2pPeerInfo* pInfo);
/* 12: sSession (""), peer id, 0, 0, peer-side address, local address,
       output buffer of PG_TUNNEL_CONNECT_OUT_SIZE bytes (the local client
       address text) */
typedef int (*PgTunnelConnectAddFn)(const char* sSession, const char* sPeerId,
                                    uint32_t uType, uint32_t uOption,
                                    const char* sPeerAddr, const char* sLocalAddr,
                                    char* sOut);
/* 13 */ typedef int (*PgTunnelConnectDeleteFn)(const char* sSession, const char* sPeerId,
                                               uint32_t uType, uint32_t uOption,
                                               const char* sPeerAddr, const char* sLocalAddr);
/* 23 */ typedef void (*PgTunnelCallbackSetFn)(PgTunnelEventCallback pfnEvent);

/* The library's export table: the entry point of an ordinal, or null for an
 * ordinal the library does not export. Cast to the matching type above. */
void* pgTunnelGetProcByOrdinal(uint32_t uOrdinal);

#ifdef __cplusplus
}
#endif

#endif
