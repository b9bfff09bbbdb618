/*
 * Drives the tunnel library through entry points fetched by ordinal. startP2pTunnel reads the
 * system text from the configuration file and writes a fresh peer id into its "(DevID){...}" item.
 * It then installs the event callback and the HTTP rendezvous hook, and starts the tunnel with
 * that edited text. The peer id is kept under a mutex so getP2pLocalPeerId can read it from any
 * thread. The peer-info and connect add/delete calls report PG_TUNNEL_ERR_NOT_STARTED when their
 * entry point is missing and log each outcome; the two extern "C" callbacks only log what the
 * library reports.
 */
#include "net/P2pTunnel.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "net/NetText.h"
#include "net/WinHttpClient.h"
#include "platform/tunnel/TunnelRendezvous.h"
#include "quillmerecommon/Logger.h"

namespace {

// Guards g_localPeerId, which startP2pTunnel writes and getP2pLocalPeerId reads, possibly on other
// threads.
std::mutex g_peerIdMutex;
std::string g_localPeerId;

// Casts the address the library returns for an ordinal to the function type Fn; every caller tests
// the result for null before calling it.
template <typename Fn>
Fn proc(uint32_t ordinal) {
    return reinterpret_cast<Fn>(pgTunnelGetProcByOrdinal(ordinal));
}

// The tunnel's rendezvous exchanges, made with the program's HTTP client.
bool rendezvousHttp(const std::string& method, const std::string& url, const std::string& body, int timeoutMs,
                    std::string& answer) {
    WinHttpClient client(qm_net::utf8ToWide(url));
    // Setting timeouts marks them as the client's own, so perform() keeps them instead of the
    // process-wide defaults; one timeoutMs bounds connect, send and receive.
    client.setTimeouts(0, timeoutMs, timeoutMs, timeoutMs);
    client.setUserAgent(L"QuillMere Tunnel");
    if (method == "POST") {
        client.setRequestBody(body.data(), body.size());
        client.setExtraHeaders(L"Content-Type: application/json\r\n");
    }
    // sendRequest also returns true for a cancelled request, after forgetting the answer, so
    // wasStopped() is tested too; any status code otherwise counts as an answer and its body is
    // passed on as it is.
    if (!client.sendRequest(qm_net::utf8ToWide(method)) || client.wasStopped()) return false;
    answer = client.getResponseBody();
    return true;
}

}  // namespace

// With the text "(DevID){old}" and the id "abc", the result is "(DevID){abc}"; only the first such
// item changes.
void setTunnelDevId(std::string& configText, const std::string& id) {
    if (id.empty()) return;
    static const std::string kItem = "(DevID){";
    size_t start = configText.find(kItem);
    if (start == std::string::npos) return;
    start += kItem.size();
    size_t end = configText.find('}', start);
    if (end == std::string::npos) return;
    configText.replace(start, end - start, id);
}

bool startP2pTunnel() {
    auto sysInfo = proc<PgTunnelSysInfoFn>(1);
    auto start = proc<PgTunnelStartFn>(2);
    auto setCallback = proc<PgTunnelCallbackSetFn>(23);
    if (!sysInfo || !start || !setCallback) return false;

    char buffer[PG_TUNNEL_SYSINFO_SIZE];
    // The zeroed buffer lets strnlen below stop at the library's text end, and strnlen stops at
    // the buffer's size when no terminator was written.
    std::memset(buffer, 0, sizeof(buffer));
    int err = sysInfo(P2P_TUNNEL_CONFIG_FILE, buffer, sizeof(buffer));
    if (err != 0) {
        QM_LOG("pgTunnelSysInfo: iErr=%d", err);
        return false;
    }
    std::string text(buffer, strnlen(buffer, sizeof(buffer)));
    // The prefix is followed by the decimal seconds from std::time, and the result is cut to 127
    // characters.
    std::string peerId = std::string(P2P_PC_PEER_ID_PREFIX) + std::to_string(static_cast<long long>(std::time(nullptr)));
    if (peerId.size() > 127) peerId.resize(127);
    {
        // The id is stored before the tunnel starts, so it is reported even when the start fails
        // afterwards.
        std::lock_guard<std::mutex> lock(g_peerIdMutex);
        g_localPeerId = peerId;
    }
    setTunnelDevId(text, peerId);

    QM_LOG("tunnel starting as peer %s", peerId.c_str());
    // The callback and the rendezvous hook are installed before the start, so the library's first
    // events and exchanges already find them.
    setCallback(&onP2pTunnelEvent);
    qm_tunnel::setRendezvousHttp(&rendezvousHttp);
    // The tunnel starts from the edited text, not from the file's own contents.
    err = start(P2P_TUNNEL_CONFIG_FILE, text.c_str(), 0, &onP2pTunnelLog);
    if (err != 0) {
        QM_LOG("pgTunnelStart: iErr=%d", err);
        return false;
    }
    return true;
}

void stopP2pTunnel() {
    auto stop = proc<PgTunnelStopFn>(3);
    // Nothing happens when the entry point is missing; the stored peer id is not cleared, so
    // getP2pLocalPeerId still returns it after a stop.
    if (stop) stop();
}

std::string getP2pLocalPeerId() {
    std::lock_guard<std::mutex> lock(g_peerIdMutex);
    return g_localPeerId;
}

P2pPeerInfo getP2pPeerInfo(const std::string& peerId) {
    P2pPeerInfo info;
    std::memset(&info, 0, sizeof(info));
    auto peerInfo = proc<PgTunnelPeerInfoFn>(11);
    int err = peerInfo ? peerInfo(peerId.c_str(), &info) : PG_TUNNEL_ERR_NOT_STARTED;
    if (err != 0) {
        // Zeroed again on error, so a failed call never hands back fields the library partly
        // wrote.
        std::memset(&info, 0, sizeof(info));
        QM_LOG("Get peer info failed, Error: %d", err);
    } else {
        // Terminate every text field whatever the library wrote.
        info.peerId[sizeof(info.peerId) - 1] = '\0';
        info.localLoginAddr[sizeof(info.localLoginAddr) - 1] = '\0';
        info.remoteLoginAddr[sizeof(info.remoteLoginAddr) - 1] = '\0';
        info.localTunnelAddr[sizeof(info.localTunnelAddr) - 1] = '\0';
        info.remoteTunnelAddr[sizeof(info.remoteTunnelAddr) - 1] = '\0';
        info.remotePrivateAddr[sizeof(info.remotePrivateAddr) - 1] = '\0';
        QM_LOG("Get peer info success");
        QM_LOG("peer id: %s", info.peerId);
        QM_LOG("type: %u", info.type);
        QM_LOG("local login addr: %s", info.localLoginAddr);
        QM_LOG("remote login addr: %s", info.remoteLoginAddr);
        QM_LOG("local tunnel addr: %s", info.localTunnelAddr);
        QM_LOG("remote tunnel addr: %s", info.remoteTunnelAddr);
        QM_LOG("remote private addr: %s", info.remotePrivateAddr);
    }
    return info;
}

int32_t addP2pConnect(const std::string& peerId, const std::string& peerAddr,
                      const std::string& localAddr, std::string* clientAddr) {
    auto add = proc<PgTunnelConnectAddFn>(12);
    char out[PG_TUNNEL_CONNECT_OUT_SIZE];
    std::memset(out, 0, sizeof(out));
    int err = add ? add("", peerId.c_str(), 0, 0, peerAddr.c_str(), localAddr.c_str(), out)
                  : PG_TUNNEL_ERR_NOT_STARTED;
    // The last byte is forced to zero, so copying into *clientAddr stops inside the buffer.
    out[sizeof(out) - 1] = '\0';
    if (err == 0) {
        // `clientAddr` is optional and stays untouched when the call fails.
        if (clientAddr) *clientAddr = out;
        QM_LOG("The connect's local client addr: %s", out);
    } else {
        QM_LOG("Add connect failed, Error: %d", err);
    }
    return err;
}

int32_t deleteP2pConnect(const std::string& peerId, const std::string& peerAddr,
                         const std::string& localAddr) {
    auto del = proc<PgTunnelConnectDeleteFn>(13);
    int err = del ? del("", peerId.c_str(), 0, 0, peerAddr.c_str(), localAddr.c_str())
                  : PG_TUNNEL_ERR_NOT_STARTED;
    if (err == 0) {
        QM_LOG("Delete connect success");
    } else {
        QM_LOG("Delete connect failed, Error: %d", err);
    }
    return err;
}

extern "C" void onP2pTunnelEvent(uint32_t uEvent, const char* sParam) {
    // A null sParam is logged as an empty text.
    QM_LOG("Callback: uEvent=%u, sParam=%s", uEvent, sParam ? sParam : "");
}

extern "C" void onP2pTunnelLog(uint32_t uLevel, const char* sLog) {
    // The tunnel's own lines go to the day log, never to the terminal.
    if (!sLog) return;
    std::string line(sLog);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) QM_LOG("tunnel[%u] %s", uLevel, line.c_str());
}
