#pragma once
// Telling a device's (or the cloud's) error answer from file data: devices
// answer some failures with HTTP 200 and a small JSON body, which must never
// become a thumbnail, a picture or a file the user opens.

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
