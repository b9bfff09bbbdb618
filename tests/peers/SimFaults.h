// Fault switches of the simulated cloud and devices, set per endpoint.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace qmsim {

enum class FaultKind {
    None,
    ErrorCode,     // answer {"code": code, "err_msg"/"errorMsg": ...} (HTTP `status`, 200 when 0)
    TokenExpired,  // device: 2004 (hardware) or 3012 (PC-hosted); the token is revoked
    Unbound,       // device: 2078 (hardware) or 3025 (PC-hosted)
    Drop,          // close the connection after the status line, before any body byte
    Slow,          // wait delayMs before answering normally
    Truncate,      // declare the full Content-Length, send half the body, close
    NotJson,       // answer an HTML page instead of JSON
    ErrorPage,     // answer an HTML error page with HTTP status `code` (502 when 0)
    IgnoreRange,   // answer 200 with the whole body, as if no Range was asked for
    RangeFromStart,  // answer a Range with 206 from the first byte (Content-Range says so), whatever was asked
    ShortWhole,      // answer 200 with the first half of the body, declared and sent as the whole answer
    Redirect,        // answer `code` (302 when 0) with "Location: `location`" and a short page, nothing else
    FirstByteOnly,   // declare the full Content-Length, send the first body byte, close
};

struct FaultSwitch {
    FaultSwitch(FaultKind kind = FaultKind::None, int code = 0, int delayMs = 0, int remaining = -1, int status = 0,
                std::string location = std::string())
        : kind(kind), code(code), delayMs(delayMs), remaining(remaining), status(status), location(std::move(location))
    {
    }
    FaultKind kind;
    int code;              // ErrorCode: the code to answer; ErrorPage: the HTTP status; Redirect: the status
    int delayMs;           // Slow: the delay
    int remaining;         // how many requests it hits; -1: until cleared
    int status;            // ErrorCode: the HTTP status (200 when 0)
    std::string location;  // Redirect: the Location header, sent as given
};

// Thread-safe table endpoint name -> switch. Endpoint names are the path
// without the leading "/" and without the query ("helloQZ", "getToken",
// "api/user/login" ...). The name "*" hits every endpoint.
class FaultTable {
public:
    void set(const std::string& endpoint, const FaultSwitch& fault);
    void clear(const std::string& endpoint);
    void clearAll();
    // The switch that hits this request (consuming one of its remaining
    // hits), or nothing.
    std::optional<FaultSwitch> take(const std::string& endpoint);

private:
    std::mutex mutex_;
    std::map<std::string, FaultSwitch> faults_;
};

}  // namespace qmsim
