#include "quillmerecommon/JsonRead.h"

#include "quillmerecommon/JsonPageReader.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>

#include <json/json.h>

bool ParseJsonText(std::string_view text, Json::Value& out) {
    out = Json::Value();
    // The rule is the page reader's; jsoncpp only builds the value of a
    // text that passed it (its own leniencies, comments, trailing commas,
    // "+5" and the like, never come into play).
    if (!JsonPageReader::IsJsonText(text)) return false;
    Json::CharReaderBuilder b;
    Json::CharReaderBuilder::strictMode(&b.settings_);
    b["collectComments"] = false;
    b["strictRoot"] = false;
    b["rejectDupKeys"] = false;
    b["skipBom"] = false;
    b["stackLimit"] = kJsonNestingLimit + 1;
    Json::Value v;
    std::string errs;
    try {
        std::unique_ptr<Json::CharReader> reader(b.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &v, &errs)) return false;
    } catch (const std::exception&) {
        return false;
    }
    out = std::move(v);
    return true;
}

template <class T>
std::optional<T> JsonInteger(const Json::Value& v) {
    using Limits = std::numeric_limits<T>;
    switch (v.type()) {
    case Json::intValue: {
        const Json::LargestInt n = v.asLargestInt();
        if (n < 0 && !Limits::is_signed) return std::nullopt;
        if (n < 0 ? n < static_cast<Json::LargestInt>(Limits::min())
                  : static_cast<Json::LargestUInt>(n) > static_cast<Json::LargestUInt>(Limits::max()))
            return std::nullopt;
        return static_cast<T>(n);
    }
    case Json::uintValue: {
        const Json::LargestUInt n = v.asLargestUInt();
        if (n > static_cast<Json::LargestUInt>(Limits::max())) return std::nullopt;
        return static_cast<T>(n);
    }
    case Json::realValue: {
        const double d = v.asDouble();
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
        // Limits::max() + 1 is a power of two, exact as a double; max() itself
        // may round up to it, so compare against the bound that excludes it.
        const double upper = std::ldexp(1.0, Limits::digits);
        if (d >= upper) return std::nullopt;
        if (d < static_cast<double>(Limits::min())) return std::nullopt;
        return static_cast<T>(d);
    }
    default:
        return std::nullopt;
    }
}

template std::optional<int> JsonInteger<int>(const Json::Value&);
template std::optional<unsigned> JsonInteger<unsigned>(const Json::Value&);
template std::optional<std::int64_t> JsonInteger<std::int64_t>(const Json::Value&);
template std::optional<std::uint64_t> JsonInteger<std::uint64_t>(const Json::Value&);
