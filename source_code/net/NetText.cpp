/*
 * Wraps the platform's UTF-8 and wide-text conversions and adds two ASCII-only helpers for the
 * HTTP layer: lowering a wide text, and finding one header's value in a block of "Name: value"
 * lines.
 */
#include "net/NetText.h"

#include "platform/win/TextUtf8.h"

#include <cctype>

namespace qm_net {

std::wstring utf8ToWide(const std::string& text) { return qm_platform::utf8ToWide(text); }

std::string wideToUtf8(const std::wstring& text) { return qm_platform::wideToUtf8(text); }

// Only A to Z change; every other character, including non-ASCII letters, is copied as it is, so
// the result keeps the input's length.
std::wstring asciiLower(const std::wstring& text) {
    std::wstring out(text);
    for (auto& c : out) {
        if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
    }
    return out;
}

std::optional<std::string> headerField(const std::string& headers, const std::string& name) {
    std::size_t at = 0;
    while (at < headers.size()) {
        std::size_t end = headers.find('\n', at);
        // A last line with no newline is still read; `at` then passes the end and the loop stops.
        if (end == std::string::npos) end = headers.size();
        std::string line = headers.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The colon must follow the name directly, so "Host : x" never matches; only the line's
        // letters are lowered, so an upper-case `name` never matches either.
        if (line.size() <= name.size() || line[name.size()] != ':') continue;
        bool named = true;
        for (std::size_t i = 0; i < name.size() && named; ++i)
            named = std::tolower(static_cast<unsigned char>(line[i])) == name[i];
        if (!named) continue;
        std::size_t first = name.size() + 1;
        while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
        std::size_t last = line.size();
        while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
        // "Content-Type:  text/html \r" gives "text/html"; a line with an empty value gives "",
        // which differs from nullopt.
        return line.substr(first, last - first);
    }
    return std::nullopt;
}

}  // namespace qm_net
