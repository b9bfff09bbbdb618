#pragma once
// Telling a device's (or the cloud's) error answer from file data: devices
// answer some failures with HTTP 200 and a small JSON body, which must never
// become a thumbnail, a picture or a file the user opens.

#include <cstdint>
#include <string>

#include <json/value.h>

// `bytes` is one JSON object with a "code" and an "err_msg" or "errorMsg":
// an error answer, given back in `reply`.
bool IsErrorAnswer(const std::string& bytes, Json::Value& reply);

// The file at `path` (UTF-8) is small enough to be an answer and holds one.
// A file whose MD5 equals `expectedMd5` (when given) is the real file, even
// when it looks like an answer.
bool FileHoldsErrorAnswer(const std::string& path, const std::string& expectedMd5 = std::string());

// Two hex digests name the same bytes (letter case aside).
bool SameHexDigest(const std::string& a, const std::string& b);

// The header lines of a 206 answer (`headers`, "Name: value\r\n" ...) let
// its bytes be written at `start`: a Content-Range that names another first
// byte, or that cannot be read, would put them at the wrong place. An answer
// without a Content-Range is taken as the range asked for.
bool RangeAnswerStartsAt(const std::string& headers, std::int64_t start);
