// The tunnel library: configuration, start and stop, peer information and
// port mappings, exported through an ordinal table.
#include "platform/tunnel/PgTunnel.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tunnel/TunnelForwarder.h"
#include "platform/tunnel/TunnelRendezvous.h"

namespace {

using qm_tunnel::TunnelForwarder;

// One active port mapping. peerId and peerAddr are kept so that a delete must name the same peer
// and service as the add. The map owns the forwarder, so erasing the entry or swapping the map
// away hands over its lifetime.
struct Mapping {
    std::string peerId;
    std::string peerAddr;
    std::unique_ptr<TunnelForwarder> forwarder;
};

// Shared state of the library. mutex guards every field, and no entry point holds it across a
// rendezvous call or a forwarder stop.
struct LibraryState {
    std::mutex mutex;
    bool started = false;
    std::string server;  // rendezvous "host:port" or URL
    std::string selfId;
    PgTunnelEventCallback event = nullptr;
    PgTunnelLogCallback log = nullptr;
    std::map<std::string, Mapping> mappings;  // by local address
};

// A function-local static, built on first use; C++ makes that first construction thread-safe,
// whichever entry point runs first.
LibraryState& state() {
    static LibraryState s;
    return s;
}

// The callback is copied under the lock and called outside it, because std::mutex is not
// recursive: a callback that calls back into the library would otherwise deadlock.
void emitEvent(uint32_t event, const std::string& text) {
    PgTunnelEventCallback cb;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        cb = state().event;
    }
    if (cb) cb(event, text.c_str());
}

// Same pattern as emitEvent, for the log callback; its first argument is always 0 here.
void emitLog(const std::string& text) {
    PgTunnelLogCallback cb;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        cb = state().log;
    }
    if (cb) cb(0, text.c_str());
}

// The value of the first "(Name){value}" item; "" when absent.
std::string configItem(const std::string& text, const std::string& name) {
    // For example, in "(SvrAddr){h:1}(DevID){abc}" the name "DevID" yields "abc". The value ends
    // at the first '}', so a value cannot contain one, and only the first item of a name counts.
    std::string key = "(" + name + "){";
    size_t start = text.find(key);
    if (start == std::string::npos) return std::string();
    start += key.size();
    size_t end = text.find('}', start);
    if (end == std::string::npos) return std::string();
    return text.substr(start, end - start);
}

std::string executableFolder() {
    char buf[4096];
    // readlink does not add a terminator, so only n bytes are used. A result of 4095 bytes may be
    // a cut-off path.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::string();
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    // For "/opt/q/bin/app" this gives "/opt/q/bin"; a failed readlink or a name without a slash
    // gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Reads the configuration file; relative names are looked up in
// $QUILLMERE_TUNNEL_DIR, beside the executable, then in the current folder.
bool readConfigFile(const std::string& name, std::string& text) {
    std::vector<std::string> candidates;
    // An absolute name is the only candidate.
    if (!name.empty() && name[0] == '/') {
        candidates.push_back(name);
    } else {
        const char* dir = std::getenv("QUILLMERE_TUNNEL_DIR");
        // When the variable is set, only its folder is tried, with no fallback to the executable's
        // folder or the current one.
        if (dir && *dir) {
            candidates.push_back(std::string(dir) + "/" + name);
        } else {
            std::string exe = executableFolder();
            if (!exe.empty()) candidates.push_back(exe + "/" + name);
            candidates.push_back(name);
        }
    }
    for (const auto& path : candidates) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::ostringstream ss;
        // The whole file is read as raw bytes; nothing is parsed here.
        ss << in.rdbuf();
        text = ss.str();
        return true;
    }
    return false;
}

// ---- the entry points ----

int pgTunnelSysInfo(const char* sCfgFile, char* sBuf, uint32_t uSize) {
    if (!sCfgFile || !*sCfgFile || !sBuf || uSize == 0) return PG_TUNNEL_ERR_PARAM;
    std::string text;
    if (!readConfigFile(sCfgFile, text)) return PG_TUNNEL_ERR_NO_CONFIG;
    // Line ends are not part of the configuration text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The text and its terminating NUL must fit: 10 bytes of text need uSize of at least 11. When
    // they do not fit, sBuf is left untouched.
    if (text.size() + 1 > uSize) return PG_TUNNEL_ERR_BUFFER;
    std::memcpy(sBuf, text.c_str(), text.size() + 1);
    return PG_TUNNEL_OK;
}

int pgTunnelStart(const char* sCfgFile, const char* sCfgText, uint32_t uOption,
                  PgTunnelLogCallback pfnLog) {
    if (!sCfgText) return PG_TUNNEL_ERR_PARAM;
    std::string text(sCfgText);
    // Both items are required; any other configuration text is not read here.
    std::string server = configItem(text, "SvrAddr");
    std::string self = configItem(text, "DevID");
    if (server.empty() || self.empty()) return PG_TUNNEL_ERR_NO_CONFIG;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // The log callback is stored before the login, so a failed login can still be logged.
        state().log = pfnLog;
    }
    int err = qm_tunnel::rendezvousLogin(server, self);
    if (err != PG_TUNNEL_OK) {
        emitLog("pgTunnel: rendezvous " + server + " not reached\n");
        return err;
    }
    {
        // The library counts as started only after a successful login. A second start overwrites
        // server and selfId and keeps the existing mappings.
        std::lock_guard<std::mutex> lock(state().mutex);
        state().started = true;
        state().server = server;
        state().selfId = self;
    }
    emitLog("pgTunnel: started as " + self + "\n");
    return PG_TUNNEL_OK;
}

void pgTunnelStop() {
    std::map<std::string, Mapping> mappings;
    bool wasStarted;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Taking the whole map empties the library's map at once; the forwarders are stopped
        // outside the lock, because their connections report events, and those events take the
        // mutex.
        mappings.swap(state().mappings);
        wasStarted = state().started;
        state().started = false;
    }
    for (auto& [local, mapping] : mappings) mapping.forwarder->stop();
    // STOPPED is emitted only on a real transition, so a repeated stop is silent.
    if (wasStarted) emitEvent(PG_TUNNEL_EVENT_STOPPED, "");
}

int pgTunnelPeerInfo(const char* sPeerId, P2pPeerInfo* pInfo) {
    if (!sPeerId || !*sPeerId || !pInfo) return PG_TUNNEL_ERR_PARAM;
    std::string server;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().started) return PG_TUNNEL_ERR_NOT_STARTED;
        // The server is copied so that the lookup runs without holding the mutex.
        server = state().server;
    }
    qm_tunnel::PeerRecord record;
    int err = qm_tunnel::rendezvousLookup(server, sPeerId, record, true);
    if (err != PG_TUNNEL_OK) return err;
    *pInfo = record.info;
    return PG_TUNNEL_OK;
}

int pgTunnelConnectAdd(const char* sSession, const char* sPeerId, uint32_t uType, uint32_t uOption,
                       const char* sPeerAddr, const char* sLocalAddr, char* sOut) {
    if (!sPeerId || !*sPeerId || !sPeerAddr || !sLocalAddr) return PG_TUNNEL_ERR_PARAM;
    std::string localHost;
    int localPort = 0;
    // Port 0: a free port the system chooses, named in sOut.
    if (!qm_tunnel::splitHostPort(sLocalAddr, localHost, localPort, true)) return PG_TUNNEL_ERR_PARAM;
    // Mappings are for this PC only: a port open to the network would hand
    // the device to anyone who can reach this PC.
    if (localHost.rfind("127.", 0) != 0) return PG_TUNNEL_ERR_PARAM;
    std::string server;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().started) return PG_TUNNEL_ERR_NOT_STARTED;
        // This check uses the address as given. The lock is released during the lookup and the
        // bind, so the address is checked again after binding.
        if (state().mappings.count(sLocalAddr)) return PG_TUNNEL_ERR_EXISTS;
        server = state().server;
    }
    qm_tunnel::PeerRecord record;
    int err = qm_tunnel::rendezvousLookup(server, sPeerId, record, false);
    if (err != PG_TUNNEL_OK) return err;
    // The requested peer address is a key among the peer's advertised services; its value is the
    // "host:port" that the forwarder connects to.
    auto service = record.services.find(sPeerAddr);
    if (service == record.services.end()) return PG_TUNNEL_ERR_NO_SERVICE;
    std::string targetHost;
    int targetPort = 0;
    if (!qm_tunnel::splitHostPort(service->second, targetHost, targetPort)) return PG_TUNNEL_ERR_NO_SERVICE;

    auto forwarder = std::make_unique<TunnelForwarder>();
    std::string peerId(sPeerId);
    // The port is known once the forwarder listens.
    auto boundPort = std::make_shared<std::atomic<int>>(localPort);
    if (!forwarder->start(localHost, localPort, targetHost, targetPort,
                          [peerId, localHost, boundPort](uint32_t event, const std::string&) {
                              emitEvent(event, peerId + "," + localHost + ":" + std::to_string(boundPort->load()));
                          })) {
        return PG_TUNNEL_ERR_BIND;
    }
    boundPort->store(forwarder->listenPort());
    const std::string local = localHost + ":" + std::to_string(forwarder->listenPort());
    int refused = PG_TUNNEL_OK;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().started) {
            refused = PG_TUNNEL_ERR_NOT_STARTED;  // stopped meanwhile
        } else if (state().mappings.count(local)) {
            refused = PG_TUNNEL_ERR_EXISTS;  // the same address mapped meanwhile
        } else {
            Mapping& m = state().mappings[local];
            m.peerId = peerId;
            m.peerAddr = sPeerAddr;
            m.forwarder = std::move(forwarder);
        }
    }
    if (refused != PG_TUNNEL_OK) {
        // Outside the lock: its connections report events, which take it.
        forwarder->stop();
        return refused;
    }
    if (sOut) {
        // The buffer is zeroed, and at most size - 1 bytes are copied, so sOut always ends in a
        // NUL.
        std::memset(sOut, 0, PG_TUNNEL_CONNECT_OUT_SIZE);
        std::strncpy(sOut, local.c_str(), PG_TUNNEL_CONNECT_OUT_SIZE - 1);
    }
    emitEvent(PG_TUNNEL_EVENT_MAPPING_ADDED, peerId + "," + local);
    return PG_TUNNEL_OK;
}

int pgTunnelConnectDelete(const char* sSession, const char* sPeerId, uint32_t uType, uint32_t uOption,
                          const char* sPeerAddr, const char* sLocalAddr) {
    if (!sPeerId || !sPeerAddr || !sLocalAddr) return PG_TUNNEL_ERR_PARAM;
    std::unique_ptr<TunnelForwarder> forwarder;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        auto it = state().mappings.find(sLocalAddr);
        // A delete must match all three: the bound local address (as returned in sOut), the peer
        // id and the peer address.
        if (it == state().mappings.end() || it->second.peerId != sPeerId ||
            it->second.peerAddr != sPeerAddr) {
            return PG_TUNNEL_ERR_NO_MAPPING;
        }
        forwarder = std::move(it->second.forwarder);
        state().mappings.erase(it);
    }
    forwarder->stop();
    emitEvent(PG_TUNNEL_EVENT_MAPPING_DELETED, std::string(sPeerId) + "," + sLocalAddr);
    return PG_TUNNEL_OK;
}

// A null callback turns events off. emitEvent reads this value under the same lock.
void pgTunnelCallbackSet(PgTunnelEventCallback pfnEvent) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().event = pfnEvent;
}

}  // namespace

// Gives the address of an entry point by ordinal, or nullptr for an unknown ordinal. The caller
// must cast it to that entry point's exact signature before calling it.
extern "C" void* pgTunnelGetProcByOrdinal(uint32_t uOrdinal) {
    switch (uOrdinal) {
        case 1: return reinterpret_cast<void*>(&pgTunnelSysInfo);
        case 2: return reinterpret_cast<void*>(&pgTunnelStart);
        case 3: return reinterpret_cast<void*>(&pgTunnelStop);
        case 11: return reinterpret_cast<void*>(&pgTunnelPeerInfo);
        case 12: return reinterpret_cast<void*>(&pgTunnelConnectAdd);
        case 13: return reinterpret_cast<void*>(&pgTunnelConnectDelete);
        case 23: return reinterpret_cast<void*>(&pgTunnelCallbackSet);
        default: return nullptr;
    }
}
