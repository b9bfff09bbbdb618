#pragma once
// Result codes of the request functions and service handlers, and the texts
// the user sees for them. Device codes travel in the same integer.

#include <cstdint>
#include <string>

#include <json/value.h>

using HttpResult = int;

constexpr HttpResult HTTP_RESULT_OK = 0;
constexpr HttpResult HTTP_RESULT_EMPTY = 1;
constexpr HttpResult HTTP_RESULT_NETWORK_ERROR = 2;
constexpr HttpResult HTTP_RESULT_PARSE_ERROR = 3;
constexpr HttpResult HTTP_RESULT_DEVICE_ERROR = 4;
constexpr HttpResult HTTP_RESULT_NO_CHANNEL = 6;
constexpr HttpResult HTTP_RESULT_NO_TOKEN = 7;
constexpr HttpResult HTTP_RESULT_NO_PERMISSION = 8;
constexpr HttpResult HTTP_RESULT_OFFSET_PAST_END = 9;
constexpr HttpResult HTTP_RESULT_ERROR_BODY = 10;
constexpr HttpResult HTTP_RESULT_NAME_TOO_LONG = 11;
// The local disk (or the user's quota) is full.
constexpr HttpResult HTTP_RESULT_DISK_FULL = 12;
// A device (or something between) answered a file's bytes with something
// else: an error page, another part of the file, another length.
constexpr HttpResult HTTP_RESULT_NOT_FILE_DATA = 13;
// The local file could not be read (its error is the thread's last file
// error).
constexpr HttpResult HTTP_RESULT_LOCAL_READ_ERROR = 14;
// A device's answer was longer than an answer may be (the client's body
// limit), or kept more of itself than that.
constexpr HttpResult HTTP_RESULT_ANSWER_TOO_LARGE = 16;
// A device answered a request with an HTTP status other than 200 (its
// status is the answer's "http_status").
constexpr HttpResult HTTP_RESULT_BAD_STATUS = 15;
// A download's file was replaced on the device by another version than the
// one its row named (the row now names the new one: a start fetches it).
constexpr HttpResult HTTP_RESULT_SOURCE_CHANGED = 17;

// The cloud's answer code for a session that is over (the account signed
// in elsewhere or the token expired).
constexpr int CLOUD_CODE_SESSION_OVER = 1019;

// Device code without a text of its own.
constexpr int NAS_CODE_UNKNOWN = 4000;
// An upload is to go on at the "offset" the device answers with (no error):
// a hardware device's and a PC-hosted device's code.
constexpr int NAS_CODE_CONTINUE_AT_OFFSET = 2018;
constexpr int NAS_CODE_PC_CONTINUE_AT_OFFSET = 3008;
// A file of the same name is in the folder: a hardware device's code, and a
// PC-hosted device's ("存在同名文件").
constexpr int NAS_CODE_SAME_NAME_EXISTS = 2083;
constexpr int NAS_CODE_PC_SAME_NAME_EXISTS = 3009;
// A hardware device received a whole file whose bytes are not those its
// hash names ("文件hash不匹配").
constexpr int NAS_CODE_HASH_MISMATCH = 2007;

// Device codes 2000..2089 and 3000..3026 unchanged; anything else 4000.
int normalizeNasCode(int code);

// The user text of a result code or device code, without side effects.
// `answer` fills the " (NAS:%d)%s" form (its "code" and "err_msg").
std::wstring nasErrorTextOf(int code, const Json::Value& answer);

// A device's refusal of the token a request was sent with: the token is
// invalid (2004 hardware, 3012 PC-hosted), or a PC-hosted device cannot
// open the request made with its session key (3023, after it restarted).
// Looks at the result and at the answer's "code".
bool IsTokenRefusal(int result, const Json::Value& answer);

// The user text of a cloud answer: "(服务器:%d)%s", or "请尝试刷新界面!" when
// the answer has no non-zero "code".
std::wstring getCloudErrorText(const Json::Value& answer);

// An integer member of an object: integral numbers, reals and booleans give
// their value; an absent member, another type or a non-object `v` gives
// `fallback`. Never throws.
std::int64_t JsonInt(const Json::Value& v, const char* key, std::int64_t fallback = 0);
// A text member, or "" when absent or not a string. Never throws.
std::string JsonText(const Json::Value& v, const char* key);
// A member of an object, or a null value when `v` is not an object or lacks
// it. Never throws (jsoncpp's operator[] does on a wrong type).
const Json::Value& JsonMember(const Json::Value& v, const char* key);
// Parses an answer body that must be one JSON object (trailing blanks and
// NULs allowed). False, with `out` null, for anything else.
bool ParseJsonObject(const std::string& text, Json::Value& out);
// The compact form of the JSON writer: members in byte order of their
// names, no spaces, UTF-8 left as bytes, no final line feed.
std::string JsonCompact(const Json::Value& v);
// A value for a request query, unchanged except that '&', '#', '+', '%',
// '?', blanks, control bytes and bytes of 0x80 and above are written as a
// percent sign and two upper-case hexadecimal digits.
std::string QueryValueEscape(const std::string& text);
