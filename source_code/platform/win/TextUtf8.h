#pragma once
// UTF-8 <-> wide conversion for the platform layer (which sits below the
// common helpers). Invalid input becomes U+FFFD.

#include <string>

namespace qm_platform {
std::wstring utf8ToWide(const std::string& s);
std::string wideToUtf8(const std::wstring& s);
}  // namespace qm_platform
