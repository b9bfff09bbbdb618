/*
 * Small JSON and query helpers: looking up object members without creating them, parsing text that
 * must be a single object, writing compact UTF-8 text and percent-escaping query values.
 */
#include <memory>
#include <sstream>

#include <json/json.h>

#include "engine/HttpResult.h"
#include "quillmerecommon/JsonRead.h"

const Json::Value& JsonMember(const Json::Value& v, const char* key) {
    // A shared empty value keeps the returned reference valid for a missing key or a non-object.
    static const Json::Value null;
    if (!v.isObject()) return null;
    const Json::Value* m = v.find(key, key + std::char_traits<char>::length(key));
    return m ? *m : null;
}

bool ParseJsonObject(const std::string& text, Json::Value& out) {
    out = Json::Value();
    std::size_t end = text.size();
    // Trailing NULs and whitespace are dropped; text made only of them is refused, and out stays
    // null.
    while (end > 0) {
        char c = text[end - 1];
        if (c == '\0' || c == ' ' || c == '\n' || c == '\r' || c == '\t')
            --end;
        else
            break;
    }
    if (end == 0) return false;
    Json::Value v;
    if (!ParseJsonText(std::string_view(text.data(), end), v)) return false;
    if (!v.isObject()) return false;
    out = std::move(v);
    return true;
}

std::string JsonCompact(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, v);
}

std::string QueryValueEscape(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // For example, '&' (0x26) becomes "%26" and every byte of a non-ASCII character is
        // escaped.
        if (c <= 0x20 || c >= 0x7F || c == '&' || c == '#' || c == '+' || c == '%' || c == '?') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
