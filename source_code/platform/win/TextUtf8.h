#pragma once
// UTF-8 <-> wide conversion for the platform layer (which sits below the
// common helpers and the SQLite wrapper): the one UTF-8 decoder and encoder
// of the program. Invalid input becomes U+FFFD.

#include <string>

namespace qm_platform {
std::wstring utf8ToWide(const std::string& s);
std::string wideToUtf8(const std::wstring& s);
// The same conversions, false when the input held anything malformed (a
// byte sequence that is not UTF-8; a surrogate or a value above U+10FFFF).
bool utf8ToWide(const std::string& s, std::wstring& out);
bool wideToUtf8(const std::wstring& s, std::string& out);
}  // namespace qm_platform
