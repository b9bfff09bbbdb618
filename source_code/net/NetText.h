// Small text helpers of the HTTP layer (UTF-8 <-> wide text). Kept here so
// the network layer does not depend on the common helpers' internals.
#pragma once

#include <optional>
#include <string>

namespace qm_net {

// UTF-8 to wide text; an invalid byte sequence becomes U+FFFD.
std::wstring utf8ToWide(const std::string& text);
// Wide text to UTF-8; characters outside Unicode become U+FFFD.
std::string wideToUtf8(const std::wstring& text);
// ASCII lower case of a wide text.
std::wstring asciiLower(const std::wstring& text);

// The value of the first line named `name` (lower case, without the colon)
// in a block of "Name: value" header lines, spaces around it taken off;
// nothing when there is none.
std::optional<std::string> headerField(const std::string& headers, const std::string& name);

}  // namespace qm_net
