// Error answers that arrived where file data was expected.

#include "helper/ProcessHelper/DownloadChecks.h"

#include <cctype>
#include <fstream>

#include "helper/ProcessHelper/HttpResult.h"
#include "quillmerecommon/CryptoHelpers.h"

namespace {

// No device's or the cloud's error answer is longer.
constexpr std::size_t kAnswerLimit = 65536;

}  // namespace

// Digests of different lengths never match. Otherwise each character is compared after
// lower-casing, so "AB12" and "ab12" name the same digest.
bool SameHexDigest(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Needs "code" plus either message member, and `reply` is written only when both tests pass.
bool IsErrorAnswer(const std::string& bytes, Json::Value& reply) {
    Json::Value v;
    if (!ParseJsonObject(bytes, v)) return false;
    if (!v.isMember("code") || !(v.isMember("err_msg") || v.isMember("errorMsg"))) return false;
    reply = v;
    return true;
}

// One byte past the limit is read so that a longer file shows up as too big: a 65537-byte file is
// rejected without parsing. The MD5 is computed only for a small file that already parses as an
// answer. If it matches `expectedMd5`, the real file merely looks like an answer.
bool FileHoldsErrorAnswer(const std::string& path, const std::string& expectedMd5) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes(kAnswerLimit + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kAnswerLimit) return false;
    Json::Value reply;
    if (!IsErrorAnswer(bytes, reply)) return false;
    return expectedMd5.empty() || !SameHexDigest(GetFileMd5(path), expectedMd5);
}

// Lines are split at line feeds, and only the first line whose name matches case-insensitively
// decides. For "Content-Range: bytes 100-199/1000" and start 100 the result is true. Another first
// byte, a unit other than bytes, no digits, a missing dash, or a first byte that would overflow
// all give false.
bool RangeAnswerStartsAt(const std::string& headers, std::int64_t start) {
    static const std::string kName = "content-range:";
    std::size_t at = 0;
    while (at < headers.size()) {
        std::size_t end = headers.find('\n', at);
        if (end == std::string::npos) end = headers.size();
        const std::string line = headers.substr(at, end - at);
        at = end + 1;
        if (line.size() < kName.size()) continue;
        bool named = true;
        for (std::size_t i = 0; i < kName.size() && named; ++i)
            named = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
        if (!named) continue;
        // "bytes <first>-<last>/<size or *>"
        std::size_t i = kName.size();
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (line.compare(i, 6, "bytes ") != 0) return false;
        i += 6;
        while (i < line.size() && line[i] == ' ') ++i;
        std::int64_t first = 0;
        std::size_t digits = 0;
        for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i, ++digits) {
            if (first > (INT64_MAX - 9) / 10) return false;
            first = first * 10 + (line[i] - '0');
        }
        if (digits == 0 || i >= line.size() || line[i] != '-') return false;
        return first == start;
    }
    return true;
}
