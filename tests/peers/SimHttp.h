// The HTTP side shared by the simulated cloud and devices: one cpp-httplib
// server on 127.0.0.1 with a port chosen at start, a per-endpoint handler
// table, the fault switches, and a record of the requests received.
#pragma once

#include <cstdio>

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peers/SimBytes.h"
#include "peers/SimFaults.h"

namespace httplib {
class Server;
}

namespace qmsim {

// One part of a multipart/form-data body (received in pieces; a large one
// is kept on disk).
struct SimFormPart {
    std::string filename;
    std::string contentType;
    SimBytes content;
};

// One request as an endpoint handler sees it.
struct SimRequest {
    std::string method;                         // "GET" / "POST"
    std::string endpoint;                       // path without "/" and query
    std::string rawQuery;                       // text after "?" exactly as sent
    std::map<std::string, std::string> query;   // raw values ('+' kept, no decoding)
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;                           // empty for multipart bodies: see parts
    std::map<std::string, SimFormPart> parts;   // multipart/form-data, by field name
    std::string host;                           // Host header without the port
    // Filled by the device front end for PC-hosted devices: the decrypted
    // parameter JSON of the "data" envelope (GET query or POST body).
    Json::Value params;
    // A fault will cut this request's answer after the handler ran (the
    // client never learns what the handler did).
    bool answerCut = false;
    // When it arrived (its head, before any body byte): the number of
    // requests any simulated server of the process had received by then,
    // and the time.
    long long arrival = 0;
    std::chrono::steady_clock::time_point arrivedAt;
    // The body broke off before its end (handCutBodies): `parts` and `body`
    // hold what arrived, and the answer goes nowhere.
    bool bodyCut = false;
};

// The number of requests the simulated servers of this process have
// received so far (a request's `arrival` is at most this).
long long requestArrivals();

// The time of day as the request log writes it ("hh:mm:ss.mmm"), for logs
// to be read beside it.
std::string timeOfDay();

// What a handler answers. By default status 200 and the JSON of `json`
// written compactly; `raw` (when hasRaw) replaces the JSON body. A raw body
// is sent in pieces straight from the content it shares (no copy).
struct SimReply {
    int status = 200;
    Json::Value json{Json::objectValue};
    bool hasRaw = false;
    SimBytes raw;
    std::string contentType = "application/json; charset=utf-8";
    std::map<std::string, std::string> headers;
    void setRaw(SimBytes body, std::string type = "application/octet-stream") {
        hasRaw = true;
        raw = std::move(body);
        contentType = std::move(type);
    }
};

// A recorded request (for assertions in tests).
struct SimRecord {
    std::string method;
    std::string endpoint;
    std::string rawQuery;
    std::string host;
    std::map<std::string, std::string> headers;
    std::string body;
};

using SimHandler = std::function<void(SimRequest&, SimReply&)>;

class SimHttpServer {
public:
    SimHttpServer();
    virtual ~SimHttpServer();
    SimHttpServer(const SimHttpServer&) = delete;
    SimHttpServer& operator=(const SimHttpServer&) = delete;

    // Binds 127.0.0.1 (the preferred port, else a free one when it is 0 or
    // taken) and serves on a thread of its own. False when nothing could be
    // bound.
    bool start(int preferredPort = 0);
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;

    // Registers (or replaces) the handler of an endpoint for GET and POST.
    void addEndpoint(const std::string& endpoint, SimHandler handler);
    // Serves fixed bytes at GET /<path> (Range honoured; 206 with
    // Content-Length of the rest).
    void addFile(const std::string& path, SimBytes content,
                 std::string contentType = "application/octet-stream");

    FaultTable& faults() { return faults_; }
    void setFault(const std::string& endpoint, const FaultSwitch& fault) { faults_.set(endpoint, fault); }
    void clearFaults() { faults_.clearAll(); }

    // Requests refused by their Host header, given as a host ("localhost")
    // or as host and port ("127.0.0.1:40123"): the connection is dropped
    // without an answer body, as for an unreachable address.
    void refuseHost(const std::string& host);
    void acceptHost(const std::string& host);

    // The requests received so far (all, or those of one endpoint).
    std::vector<SimRecord> records(const std::string& endpoint = std::string()) const;
    int requestCount(const std::string& endpoint) const;
    void clearRecords();
    // A POST to `endpoint` whose body broke off (the client went away,
    // paused, the connection dropped) is still handed to its handler, with
    // what arrived and SimRequest::bodyCut set; by default such a request
    // is dropped before any handler sees it.
    void handCutBodies(const std::string& endpoint, bool hand = true);
    // The link's pace: request bodies are read and answer bodies sent at
    // most this many bytes a second (0, the default: as fast as the loopback
    // goes). A slow network, on which a pause meets a transfer in flight.
    void setLinkRate(long long bytesPerSecond);

    // Writes one line per answered request to `out` (null: none): the time,
    // the peer's name, the method and endpoint (never the query: it carries
    // tokens), the Range asked for, the status, Content-Range, the bytes
    // declared and whether the body went out whole. Called once the answer
    // was sent or given up.
    void logRequestsTo(std::FILE* out, std::string name);

protected:
    // Hooks for the cloud and device front ends, called before the endpoint
    // handler: return false to answer with `reply` as it stands.
    virtual bool admit(SimRequest& request, SimReply& reply) { return true; }
    // Turns a fault switch into an answer (codes depend on the peer kind).
    virtual void applyErrorFault(const FaultSwitch& fault, SimRequest& request, SimReply& reply);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    FaultTable faults_;
};

}  // namespace qmsim
