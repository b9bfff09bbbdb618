// JSON helpers of the simulator.
#pragma once

#include <json/json.h>

#include <string>

namespace qmsim {

// Compact JSON (no spaces, UTF-8 kept), without a final line feed.
std::string toJson(const Json::Value& value);
// Parses text (a trailing line feed is fine); false when it is not JSON.
bool parseJson(const std::string& text, Json::Value& out);
// A random text of `length` letters and digits.
std::string randomText(size_t length);

}  // namespace qmsim
