/*
 * Converts between UTF-8 and wide text, percent-encodes text for URLs, decodes backslash-u escapes
 * sent by devices and splits raw HTTP header blocks. The narrow and wide converters cut the text
 * at its first NUL and then call the platform UTF-8 routines; the ANSI names are aliases of them.
 * The URL encoders turn their input into UTF-8 first, then share one byte loop that differs only
 * in which punctuation it keeps. UnescapeUnicode and DecodeDeviceText both turn escapes into
 * characters. The first widens every other byte one by one, while the second reads those bytes as
 * UTF-8, and DecodeDevicePath builds on the second.
 */
#include "quillmerecommon/TextConvert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/win/TextUtf8.h"

namespace {

// Cuts at the first embedded NUL, so "ab\0cd" converts as "ab".
std::string untilNul(const std::string& s) {
    size_t nul = s.find('\0');
    return nul == std::string::npos ? s : s.substr(0, nul);
}

std::wstring untilNul(const std::wstring& s) {
    size_t nul = s.find(L'\0');
    return nul == std::wstring::npos ? s : s.substr(0, nul);
}

constexpr size_t kUrlLimit = 4095;

// The loop stops rather than split an escape. A plain byte is added while the output holds fewer
// than 4095 bytes, and an escape only if all three of its bytes fit. So with 4093 bytes written, a
// byte that needs "%XX" ends the text.
std::string percentEncode(const std::string& utf8, const char* kept) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : utf8) {
        if (out.size() >= kUrlLimit) break;
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     (c != 0 && c < 0x80 && std::strchr(kept, c) != nullptr);
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            if (out.size() + 3 > kUrlLimit) break;
            out.push_back('%');
            // High nibble first, then low nibble: byte 0xE9 becomes "%E9".
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

constexpr const char* kQueryKept = "&-./:=?_~";
constexpr const char* kComponentKept = ",-./:_~";

}  // namespace

std::wstring Utf8ToWide(const std::string& text) { return qm_platform::utf8ToWide(untilNul(text)); }
std::string WideToUtf8(const std::wstring& text) { return qm_platform::wideToUtf8(untilNul(text)); }
std::string WStringToUtf8(const std::wstring& text) { return WideToUtf8(text); }
// The narrow code page of this system is UTF-8.
std::wstring AnsiToWide(const std::string& text) { return Utf8ToWide(text); }
std::string WideToAnsi(const std::wstring& text) { return WideToUtf8(text); }

size_t Utf16Length(const std::wstring& text) {
    size_t n = 0;
    // Only values in U+10000..U+10FFFF count two units, so "a" plus U+1F600 gives 3; a value above
    // U+10FFFF counts as one.
    for (wchar_t c : text) n += (static_cast<char32_t>(c) > 0xFFFF && static_cast<char32_t>(c) <= 0x10FFFF) ? 2 : 1;
    return n;
}

std::string UrlEncodeAnsi(const char* text) {
    if (text == nullptr || *text == '\0') return std::string();
    // The round trip through wide text stops at a NUL and turns invalid UTF-8 into U+FFFD before
    // encoding, so the bytes encoded are UTF-8 even for bad input.
    return percentEncode(WideToUtf8(AnsiToWide(text)), kQueryKept);
}
std::string UrlEncodeAnsi(const std::string& text) { return UrlEncodeAnsi(text.c_str()); }

std::string UrlEncode(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') return std::string();
    return percentEncode(WideToUtf8(text), kQueryKept);
}
std::string UrlEncode(const std::wstring& text) { return UrlEncode(text.c_str()); }

std::string UrlEncodeComponent(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') return std::string();
    return percentEncode(WideToUtf8(text), kComponentKept);
}
std::string UrlEncodeComponent(const std::wstring& text) { return UrlEncodeComponent(text.c_str()); }

std::wstring ReplaceAll(std::wstring& text, const wchar_t* from, const wchar_t* to) {
    // An empty `from` would match at the same position forever when `to` is also empty, so the
    // text is returned unchanged.
    if (from == nullptr || *from == L'\0') return text;
    const std::wstring f(from);
    const std::wstring t(to != nullptr ? to : L"");
    size_t pos = text.find(f, 0);
    while (pos != std::wstring::npos) {
        text.replace(pos, f.size(), t);
        // Searching from after the inserted text keeps a replacement that contains `from` from
        // being matched again: "a" replaced by "aa" in "aa" gives "aaaa" and ends.
        pos = text.find(f, pos + t.size());
    }
    return text;
}

namespace {

// The number in up to four bytes at `at`, read as "%x" reads it (0 when
// there are no digits); the result is one UTF-16 code unit.
unsigned readHex4(const std::string& text, size_t at, size_t& consumed) {
    consumed = at < text.size() ? std::min<size_t>(4, text.size() - at) : 0;
    char buf[5] = {};
    std::memcpy(buf, text.data() + at, consumed);
    unsigned value = 0;
    if (std::sscanf(buf, "%x", &value) != 1) value = 0;
    return value & 0xFFFF;
}

bool isEscapeAt(const std::string& text, size_t i) {
    return i + 1 < text.size() && text[i] == '\\' && (text[i + 1] == 'u' || text[i + 1] == 'U');
}

}  // namespace

std::wstring UnescapeUnicode(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The escape is recognised at its 'u', after the backslash was already copied as a plain
        // byte, which is why a match removes the last output character.
        if ((c == 'u' || c == 'U') && i > 0 && text[i - 1] == '\\') {
            size_t consumed = 0;
            unsigned unit = readHex4(text, i + 1, consumed);
            if (unit >= 0x80) {
                out.pop_back();  // the backslash copied one step earlier
                char32_t cp = unit;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    // Wide text holds whole characters: join an escaped
                    // high surrogate with the escaped low one after it.
                    size_t next = i + 1 + consumed;
                    size_t lowConsumed = 0;
                    unsigned low = isEscapeAt(text, next) ? readHex4(text, next + 2, lowConsumed) : 0;
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                        consumed += 2 + lowConsumed;
                    } else {
                        // A high surrogate without a following low one becomes U+FFFD, and only
                        // its own escape is consumed.
                        cp = 0xFFFD;
                    }
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                out.push_back(static_cast<wchar_t>(cp));
                i += consumed;
                continue;
            }
        }
        // Every other byte is widened as its value, so UTF-8 input comes out as one element per
        // byte, not decoded.
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of a backslash-u escape with four hexadecimal digits at `i`, or -1.
long escapeValue(const std::string& text, std::size_t i) {
    // Unlike readHex4, this needs exactly four hex digits; a short or malformed escape gives -1
    // and its bytes are kept as text.
    if (i + 6 > text.size() || !isEscapeAt(text, i)) return -1;
    long v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int h = hexDigit(text[k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

}  // namespace

std::wstring DecodeDeviceText(const std::string& text) {
    std::wstring out;
    std::string plain;  // bytes read as UTF-8 once the next escape (or the end) is reached
    auto flush = [&] {
        out += Utf8ToWide(plain);
        plain.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const long v = escapeValue(text, i);
        // Non-escapes (-1) and escapes below 0x80 are both kept as raw bytes. They are collected
        // and converted only at the next decoded escape or the end, so a multi-byte UTF-8 sequence
        // decodes as one character.
        if (v < 0x80) {
            plain.push_back(text[i++]);
            continue;
        }
        // Flushing before adding the escaped character keeps the output in input order.
        flush();
        if (v >= 0xD800 && v <= 0xDBFF) {
            // An escaped UTF-16 pair is one character of wide text.
            const long low = escapeValue(text, i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00)));
                // A joined pair consumes both six-byte escapes.
                i += 12;
                continue;
            }
            // A lone high surrogate gives U+FFFD and only its six bytes are skipped, so what
            // follows is read normally.
            out.push_back(L'\xFFFD');
        } else if (v >= 0xDC00 && v <= 0xDFFF) {
            out.push_back(L'\xFFFD');
        } else {
            out.push_back(static_cast<wchar_t>(v));
        }
        i += 6;
    }
    flush();
    return out;
}

std::wstring DecodeDevicePath(const std::string& text) {
    std::wstring path = DecodeDeviceText(text);
    // Fourfold runs must go first: four backslashes become one here, whereas reducing pairs first
    // would leave two. Eight backslashes become two in this pass, then one in the next.
    ReplaceAll(path, L"\\\\\\\\", L"\\");
    ReplaceAll(path, L"\\\\", L"\\");
    return path;
}

std::map<std::string, std::string> ParseHttpHeaders(const std::string& raw) {
    std::map<std::string, std::string> headers;
    size_t pos = 0;
    while (true) {
        // Only CRLF-terminated lines are read. Lines without ": ", such as a status line or the
        // closing blank line, are skipped. The split is at the first ": ", so a value may itself
        // contain ": ", and names are matched case-sensitively as map keys.
        size_t eol = raw.find("\r\n", pos);
        if (eol == std::string::npos) break;
        std::string line = raw.substr(pos, eol - pos);
        size_t sep = line.find(": ");
        if (sep != std::string::npos) headers[line.substr(0, sep)] = line.substr(sep + 2);
        pos = eol + 2;
    }
    return headers;
}
