// File endpoints of the simulated devices: registration and shared helpers.
#include "peers/SimFilesEndpoints.h"

#include <cctype>
#include <cstdlib>

namespace qmsim {

// Registers the endpoints of the device's kind and supplies the helpers the endpoint handlers
// share for reading requests and writing replies. Parameters come from the request's params
// through param, which percent-decodes values that also arrive in the query; paramInt, pageLimit
// and pageOffset build numbers on top of it. Replies carry "code" and "err_msg".
void registerSimFileEndpoints(SimDevice& device, const std::shared_ptr<SimFileTree>& tree) {
    if (device.kind() == SimDeviceKind::Hardware)
        registerHardwareFileEndpoints(device, tree);
    else
        registerPcFileEndpoints(device, tree);
}

namespace simfiles {

std::string percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The check "i + 2 < size" needs two characters after '%', so a trailing "%4" or a
        // malformed "%zz" is copied as it stands; "a%20b" becomes "a b".
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool hasParam(const SimRequest& rq, const std::string& name) { return rq.params.isMember(name); }

std::string param(const SimRequest& rq, const std::string& name) {
    const Json::Value& v = rq.params[name];
    if (v.isString()) {
        // Query values arrive raw; envelope members are plain text.
        return rq.query.count(name) ? percentDecode(v.asString()) : v.asString();
    }
    if (v.isBool()) return v.asBool() ? "true" : "false";
    // Other JSON types (null, doubles, arrays) give empty text, which paramInt treats as absent.
    if (v.isIntegral()) return std::to_string(v.asInt64());
    return std::string();
}

long long pageLimit(const SimFileTree& tree, const SimRequest& rq) {
    // 0 tells page() to take everything from the offset on.
    return tree.ignoresPageSize() ? 0 : paramInt(rq, "limit", 100);
}

long long pageOffset(const SimFileTree& tree, const SimRequest& rq) {
    return tree.ignoresListingOffset() ? 0 : paramInt(rq, "offset", 0);
}

long long paramInt(const SimRequest& rq, const std::string& name, long long fallback) {
    const Json::Value& v = rq.params[name];
    if (v.isIntegral()) return v.asInt64();
    std::string text = param(rq, name);
    if (text.empty()) return fallback;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // The text must parse completely: "12" gives 12, while "12x" gives the fallback.
    return (end && *end == '\0') ? value : fallback;
}

std::vector<long long> idList(const std::string& text) {
    std::vector<long long> out;
    std::string t = text;
    // One bracket is stripped at each end; empty parts are skipped, so "[1,,2]" gives {1, 2}, and
    // a part that is not a number gives 0.
    if (!t.empty() && t.front() == '[') t.erase(0, 1);
    if (!t.empty() && t.back() == ']') t.pop_back();
    size_t start = 0;
    while (start <= t.size()) {
        size_t comma = t.find(',', start);
        std::string part = t.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty()) out.push_back(std::strtoll(part.c_str(), nullptr, 10));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

void fail(SimReply& rp, int code, const std::string& message) {
    // The body is reset, so any members a handler wrote before failing are dropped.
    rp.json = Json::Value(Json::objectValue);
    rp.json["code"] = code;
    rp.json["err_msg"] = message;
}

void ok(SimReply& rp) {
    // Unlike fail, the members a handler already wrote stay.
    rp.json["code"] = 0;
    rp.json["err_msg"] = "";
}

void serveBytes(SimReply& rp, const SimBytes& bytes) { rp.setRaw(bytes); }

void notFound(SimReply& rp, int code) {
    fail(rp, code, "not found");
    rp.status = 404;
}

}  // namespace simfiles
}  // namespace qmsim
