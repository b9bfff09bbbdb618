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
// its bytes be written at `start`: only a Content-Range that names `start`
// as its first byte does; one that names another byte, cannot be read or is
// missing would put them at the wrong place.
bool RangeAnswerStartsAt(const std::string& headers, std::int64_t start);

// The answer's Content-Type names a web page (HTML): a gateway's or a web
// server's error page, never file data.
bool AnswerTypeIsPage(const std::string& headers);
// The answer's Content-Type names JSON: possibly a device error answer.
bool AnswerTypeIsJson(const std::string& headers);

// An answer (status and header lines) to a request for the bytes from
// `start` of a file of `listedSize` bytes (-1: not known) proves its body is
// those bytes: a 206 whose Content-Range starts at `start` and names that
// size (or none, "*") (without one:
// whose Content-Length is the rest of the listed size), or a 200 to a
// request from the first byte whose Content-Length is the listed size (any
// 200 when the size is not known). A web page is never file data.
bool AnswerIsFileData(long status, const std::string& headers, std::int64_t start, std::int64_t listedSize);
