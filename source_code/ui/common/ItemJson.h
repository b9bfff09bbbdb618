// Reading the JSON of a device item as the windows hold it: ids and sizes
// arrive as numbers, and ids also as decimal text (the clipboard's items,
// answers of older devices).
#pragma once

#include <json/value.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

// A 64-bit member given as an integral number, a real, or decimal text
// (an optional minus sign and digits only); 0 for anything else.
inline std::int64_t ItemInt64(const Json::Value& item, const char* name)
{
    if (!item.isObject() || !item.isMember(name)) return 0;
    const Json::Value& v = item[name];
    if (v.isInt64()) return v.asInt64();
    if (v.isUInt64()) return 0;
    if (v.isDouble()) {
        const double d = v.asDouble();
        return d == d && d > -9.2e18 && d < 9.2e18 ? static_cast<std::int64_t>(d) : 0;
    }
    if (!v.isString()) return 0;
    const std::string s = v.asString();
    std::size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    if (i == s.size() || s.size() > 20) return 0;
    for (std::size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return 0;
    errno = 0;
    const long long n = std::strtoll(s.c_str(), nullptr, 10);
    return errno == 0 ? n : 0;
}

// The device id ("faccid") of a device-list entry; empty unless it is text.
inline std::string DeviceIdOf(const Json::Value& device)
{
    const Json::Value& id = device.isObject() ? device["faccid"] : Json::Value();
    return id.isString() ? id.asString() : std::string();
}
