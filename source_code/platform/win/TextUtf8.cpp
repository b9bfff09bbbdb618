/*
 * Converts between UTF-8 and wchar_t text, one code point per wchar_t, without library locales.
 * Both directions replace anything they cannot encode or decode with U+FFFD and report it by
 * returning false, while still producing the whole output. The one-argument forms drop that flag.
 */
#include "platform/win/TextUtf8.h"

namespace qm_platform {

bool utf8ToWide(const std::string& s, std::wstring& out) {
    out.clear();
    out.reserve(s.size());
    bool clean = true;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        size_t need = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // Lead bytes C0, C1 and F5 to FF can only start overlong or out-of-range forms and are
        // replaced at once, as is a stray continuation byte.
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1; cp = c & 0x1F; min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2; cp = c & 0x0F; min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3; cp = c & 0x07; min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            clean = false;
            ++i;
            continue;
        }
        size_t j = 1;
        bool ok = true;
        for (; j <= need; ++j) {
            if (i + j >= n) { ok = false; break; }
            unsigned char cc = static_cast<unsigned char>(s[i + j]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
            // Reject overlong forms, surrogates and values above U+10FFFF as
            // early as the second byte shows them (maximal subpart rule).
            if (j == 1) {
                // Example: E0 80 fails here, so E0 alone becomes one U+FFFD and 80 is then
                // replaced on its own.
                if ((c == 0xE0 && cc < 0xA0) || (c == 0xED && cc > 0x9F) ||
                    (c == 0xF0 && cc < 0x90) || (c == 0xF4 && cc > 0x8F)) {
                    ok = false;
                    break;
                }
            }
        }
        if (!ok || cp < min) {
            out.push_back(0xFFFD);
            clean = false;
            // After a failure, j counts the lead byte plus the continuation bytes accepted so far;
            // E2 82 at the end of the text yields one U+FFFD for both.
            i += ok ? need + 1 : j;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += need + 1;
    }
    return clean;
}

std::wstring utf8ToWide(const std::string& s) {
    std::wstring out;
    utf8ToWide(s, out);
    return out;
}

bool wideToUtf8(const std::wstring& s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    bool clean = true;
    for (wchar_t wc : s) {
        char32_t cp = static_cast<char32_t>(wc);
        // Surrogate halves and values past U+10FFFF have no UTF-8 form.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            cp = 0xFFFD;
            clean = false;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // Example: U+00E9 gives C3 A9, and U+20AC gives E2 82 AC.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return clean;
}

std::string wideToUtf8(const std::wstring& s) {
    std::string out;
    wideToUtf8(s, out);
    return out;
}

}  // namespace qm_platform
