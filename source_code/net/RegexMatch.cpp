// findRegexMatches: the pattern function of the HTTP layer.
#include <regex>

#include "net/NetText.h"
#include "net/WinHttpClient.h"

namespace {

// Translates the pattern syntax of the program ("{...}" captures, "\b" a
// blank, "\n" a line break, "\d" a digit ...) into an ECMAScript expression.
// False when the pattern is malformed (unbalanced braces, dangling "\").
bool translatePattern(const std::wstring& pattern, std::wstring& out) {
    out.clear();
    // Counts open "{" captures: a "}" with none open fails at once, and one left open fails at the
    // end.
    int depth = 0;
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        wchar_t c = pattern[i];
        if (c == L'\\') {
            if (i + 1 >= pattern.size()) return false;
            wchar_t e = pattern[++i];
            switch (e) {
                // Inside a bracket class, only the class body is inserted, so "[\d_]" becomes
                // "[0-9_]" while "\d" alone becomes "[0-9]".
                case L'b': out += inClass ? L" \\t" : L"[ \\t]"; break;
                // Outside a class, "\n" matches CRLF, CR or LF as a single break.
                case L'n': out += inClass ? L"\\r\\n" : L"(?:\\r\\n|\\r|\\n)"; break;
                case L'd': out += inClass ? L"0-9" : L"[0-9]"; break;
                case L'a': out += inClass ? L"A-Za-z0-9" : L"[A-Za-z0-9]"; break;
                case L'c': out += inClass ? L"A-Za-z" : L"[A-Za-z]"; break;
                case L'h': out += inClass ? L"0-9A-Fa-f" : L"[0-9A-Fa-f]"; break;
                case L'w': out += L"[A-Za-z]+"; break;
                case L'z': out += L"[0-9]+"; break;
                case L'q': out += L"(?:\"[^\"]*\"|'[^']*')"; break;
                default:
                    // Any other escape passes through unchanged, so "\." stays a literal dot in
                    // ECMAScript.
                    out += L'\\';
                    out += e;
            }
            continue;
        }
        // Inside a class, every character up to "]" is copied as it is, so "{" there is literal,
        // not a capture.
        if (inClass) {
            if (c == L']') inClass = false;
            out += c;
            continue;
        }
        if (c == L'[') {
            inClass = true;
            out += c;
        } else if (c == L'{') {
            ++depth;
            out += L'(';
        } else if (c == L'}') {
            if (--depth < 0) return false;
            out += L')';
        } else if (c == L'(') {
            // Capture numbering therefore counts only braces: in "(a|b){\d+}", group 1 is the
            // digits.
            out += L"(?:";  // plain parentheses only group; braces capture
        } else {
            out += c;
        }
    }
    return depth == 0 && !inClass;
}

}  // namespace

bool findRegexMatches(const std::wstring& pattern, const std::wstring& text,
                      std::vector<std::wstring>& matches) {
    matches.clear();
    // An empty pattern or text gives false with no matches.
    if (pattern.empty() || text.empty()) return false;
    std::wstring expr;
    if (!translatePattern(pattern, expr)) return false;
    std::wregex re;
    try {
        re.assign(expr, std::regex_constants::ECMAScript | std::regex_constants::icase);
    } catch (const std::regex_error&) {
        return false;
    }
    std::vector<std::wstring> lowered;
    try {
        for (std::wsregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
            // Only capture 1 is kept; a match has no group 1 when the pattern has no braces, and
            // one whose group 1 took no part is skipped too.
            if (it->size() < 2 || !(*it)[1].matched) continue;
            std::wstring value = (*it)[1].str();
            // Duplicates are dropped ignoring ASCII case, keeping the first spelling in order: a
            // text with "UTF-8" and later "utf-8" yields only "UTF-8".
            std::wstring key = qm_net::asciiLower(value);
            bool seen = false;
            for (const auto& k : lowered) {
                if (k == key) {
                    seen = true;
                    break;
                }
            }
            if (!seen) {
                lowered.push_back(key);
                matches.push_back(value);
            }
        }
    } catch (const std::regex_error&) {
        // Too complex for the matcher on this text: keep what was found.
    }
    // True even when nothing matched, so callers test matches.empty(), as keepResponse does.
    return true;
}
