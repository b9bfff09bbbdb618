/*
 * Writes diagnostic lines to standard error when enabled, and masks secret query values in URLs
 * for diagnostics.
 */
#include "results/DebugOutput.h"

#include <cstdio>
#include <cstdlib>

void DebugOutput(const std::string& line) {
    // The environment is read once, on the first call, so setting the variable later has no
    // effect.
    static const bool toStderr = std::getenv("QUILLMERE_DEBUG_OUTPUT") != nullptr;
    if (toStderr) std::fputs(line.c_str(), stderr);
}

std::string RedactUrl(const std::string& url) {
    static const char* const secretKeys[] = {"access_token", "token", "cookie", "client_pwd", "data", "client_id"};
    std::string out;
    std::size_t q = url.find('?');
    if (q == std::string::npos) return url;
    out = url.substr(0, q + 1);
    std::size_t pos = q + 1;
    // The <= lets a URL ending in "?" or "&" still take one empty part. Only a parameter whose key
    // matches exactly and that has an "=" is masked: "token=abc" becomes "token=***", while a bare
    // "token" stays.
    while (pos <= url.size()) {
        std::size_t amp = url.find('&', pos);
        std::string part = url.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        std::size_t eq = part.find('=');
        std::string key = part.substr(0, eq);
        bool secret = false;
        for (const char* k : secretKeys)
            if (key == k) secret = true;
        out += secret && eq != std::string::npos ? key + "=***" : part;
        if (amp == std::string::npos) break;
        out += '&';
        pos = amp + 1;
    }
    return out;
}
