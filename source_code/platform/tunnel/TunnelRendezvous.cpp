/*
 * Client for the rendezvous service: it builds the URLs and JSON, runs them through an HTTP
 * function handed in by setRendezvousHttp, and turns the answers into PG_TUNNEL_* codes. The login
 * posts this peer's id and checks the answer's code. The lookup gets a peer's record and copies
 * its text fields into the fixed-size buffers of P2pPeerInfo, along with the services map. Every
 * exchange fails until an HTTP function has been set.
 */
#include "platform/tunnel/TunnelRendezvous.h"

#include <json/json.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <sstream>

#include "quillmerecommon/JsonRead.h"


namespace qm_tunnel {

namespace {

// Upper bound handed to the HTTP function for each exchange.
constexpr int kRendezvousTimeoutMs = 10000;

// Keeps the RFC 3986 unreserved characters and writes every other byte as %XX in upper-case hex.
// For example, "a b" becomes "a%20b", and each byte of a multi-byte UTF-8 character is encoded
// separately.
std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string baseUrl(const std::string& server) {
    if (server.rfind("http://", 0) == 0 || server.rfind("https://", 0) == 0) return server;
    return "http://" + server;
}

// Atomic because it may be set on one thread while another thread is running an exchange.
std::atomic<RendezvousHttp> g_http{nullptr};

// One exchange; false when no JSON object came back.
bool exchange(const std::string& url, const std::string* postBody, Json::Value& answer) {
    RendezvousHttp http = g_http.load();
    std::string body;
    if (!http || !http(postBody ? "POST" : "GET", url, postBody ? *postBody : std::string(), kRendezvousTimeoutMs,
                       body)) {
        return false;
    }
    return ParseJsonText(body, answer) && answer.isObject();
}

// The whole buffer is zeroed and at most size - 1 bytes are copied, so the text always ends in
// NUL. A longer value is cut: 70 characters into 64 bytes keep the first 63. A value that is not a
// string leaves the field empty.
void copyField(char* dest, size_t size, const Json::Value& value) {
    std::memset(dest, 0, size);
    if (!value.isString()) return;
    std::string s = value.asString();
    std::strncpy(dest, s.c_str(), size - 1);
}

}  // namespace

void setRendezvousHttp(RendezvousHttp http) { g_http.store(http); }

int rendezvousLogin(const std::string& server, const std::string& peerId) {
    if (server.empty()) return PG_TUNNEL_ERR_NO_CONFIG;
    Json::Value body(Json::objectValue);
    body["peerId"] = peerId;
    Json::StreamWriterBuilder w;
    // No indentation, so the body is written compactly.
    w["indentation"] = "";
    std::string text = Json::writeString(w, body);
    Json::Value answer;
    if (!exchange(baseUrl(server) + "/p2p/login", &text, answer)) return PG_TUNNEL_ERR_RENDEZVOUS;
    // A missing code gives an empty optional, which compares unequal to 0, so it also counts as an
    // error.
    if (JsonInteger<std::int64_t>(answer["code"]) != 0) return PG_TUNNEL_ERR_RENDEZVOUS;
    return PG_TUNNEL_OK;
}

int rendezvousLookup(const std::string& server, const std::string& peerId, PeerRecord& record,
                     bool statusQuery) {
    if (server.empty()) return PG_TUNNEL_ERR_NO_CONFIG;
    Json::Value answer;
    if (!exchange(baseUrl(server) + "/p2p/peer?peerId=" + percentEncode(peerId) +
                      (statusQuery ? "" : "&purpose=connect"),
                  nullptr, answer)) {
        return PG_TUNNEL_ERR_RENDEZVOUS;
    }
    const std::optional<std::int64_t> code = JsonInteger<std::int64_t>(answer["code"]);
    // A missing code means a bad answer; any non-zero code means the rendezvous does not know the
    // peer.
    if (!code) return PG_TUNNEL_ERR_RENDEZVOUS;
    if (*code != 0) return PG_TUNNEL_ERR_PEER_UNKNOWN;
    const Json::Value& data = answer["data"];
    if (!data.isObject()) return PG_TUNNEL_ERR_RENDEZVOUS;
    // Cleared first so no field from an earlier look-up survives.
    std::memset(&record.info, 0, sizeof(record.info));
    copyField(record.info.peerId, sizeof(record.info.peerId), data["peerId"]);
    // A missing or non-integer type reads as 0, PG_TUNNEL_PEER_TYPE_NONE.
    record.info.type = JsonInteger<unsigned>(data["type"]).value_or(0);
    copyField(record.info.localLoginAddr, sizeof(record.info.localLoginAddr), data["localLoginAddr"]);
    copyField(record.info.remoteLoginAddr, sizeof(record.info.remoteLoginAddr), data["remoteLoginAddr"]);
    copyField(record.info.localTunnelAddr, sizeof(record.info.localTunnelAddr), data["localTunnelAddr"]);
    copyField(record.info.remoteTunnelAddr, sizeof(record.info.remoteTunnelAddr), data["remoteTunnelAddr"]);
    copyField(record.info.remotePrivateAddr, sizeof(record.info.remotePrivateAddr), data["remotePrivateAddr"]);
    record.services.clear();
    const Json::Value& services = data["services"];
    if (services.isObject()) {
        for (const auto& name : services.getMemberNames()) {
            // Entries whose value is not a string are skipped.
            if (services[name].isString()) record.services[name] = services[name].asString();
        }
    }
    return PG_TUNNEL_OK;
}

}  // namespace qm_tunnel
