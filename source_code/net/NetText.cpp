#include "net/NetText.h"

#include "platform/win/TextUtf8.h"

namespace qm_net {

std::wstring utf8ToWide(const std::string& text) { return qm_platform::utf8ToWide(text); }

std::string wideToUtf8(const std::wstring& text) { return qm_platform::wideToUtf8(text); }

std::wstring asciiLower(const std::wstring& text) {
    std::wstring out(text);
    for (auto& c : out) {
        if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
    }
    return out;
}

}  // namespace qm_net
