#pragma once
// Reading JSON that comes from outside the client (a device, the cloud, the
// clipboard, the rendezvous). Nothing here raises: a text that is not JSON,
// nests too deep or holds a number that does not fit gives "invalid".

#include <cstdint>
#include <optional>
#include <string_view>

namespace Json {
class Value;
}

// How deep arrays and objects may nest in a text from outside; deeper text
// is refused whole.
constexpr unsigned kJsonNestingLimit = 200;

// Parses one JSON value (any type) from the whole text, by the one rule
// for JSON from outside that the listing's page reader applies too
// (JsonPageReader.h): RFC 8259's grammar strictly (no comments, no trailing
// commas, no "+5", "01", ".5" or "1.", no raw control characters in
// strings, no unpaired surrogate escapes, no byte order mark, no NUL),
// nothing but blanks after the value, at most kJsonNestingLimit levels.
// Names may repeat (the last one counts). On failure `out` is null and the
// result false.
bool ParseJsonText(std::string_view text, Json::Value& out);

// The integer a JSON number holds when it fits T: an integer in T's range,
// or a number with no fraction in T's range (1e3 reads 1000). A boolean, a
// text, null, an array, an object, a fraction or a number beyond T gives
// nullopt. T is int, unsigned, std::int64_t or std::uint64_t.
template <class T>
std::optional<T> JsonInteger(const Json::Value& v);

extern template std::optional<int> JsonInteger<int>(const Json::Value&);
extern template std::optional<unsigned> JsonInteger<unsigned>(const Json::Value&);
extern template std::optional<std::int64_t> JsonInteger<std::int64_t>(const Json::Value&);
extern template std::optional<std::uint64_t> JsonInteger<std::uint64_t>(const Json::Value&);
