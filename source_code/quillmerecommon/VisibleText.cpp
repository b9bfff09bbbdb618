/*
 * Finds characters that are invisible or that reorder text, and shows them in visible form for
 * display. For file names it replaces only control characters.
 */
#include "quillmerecommon/VisibleText.h"

#include <cstdio>

namespace {

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

bool isLayoutMark(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

bool IsHiddenCharacter(wchar_t c) {
    const char32_t u = static_cast<char32_t>(c);
    return isControl(u) || isLayoutMark(u);
}

std::wstring VisibleText(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const char32_t u = static_cast<char32_t>(c);
        // C0 and DEL are handled before IsHiddenCharacter, which also matches them, so they get a
        // control picture: tab 0x09 becomes U+2409.
        if (u < 0x20) {
            out.push_back(static_cast<wchar_t>(0x2400 + u));
        } else if (u == 0x7F) {
            out.push_back(static_cast<wchar_t>(0x2421));
        } else if (IsHiddenCharacter(c)) {
            wchar_t buf[16];
            // The 16-element buffer holds "<U+XXXX>" and its NUL. The characters reaching here lie
            // between 0x80 and 0x2069, so exactly four digits are written.
            std::swprintf(buf, 16, L"<U+%04X>", static_cast<unsigned>(u));
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::wstring LocalFileNameOf(const std::wstring& name) {
    std::wstring out = name;
    for (wchar_t& c : out)
        if (isControl(static_cast<char32_t>(c))) c = L'_';
    return out;
}
