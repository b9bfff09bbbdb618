// Error answers that arrived where file data was expected.

#include "engine/DownloadChecks.h"

#include <cctype>
#include <fstream>
#include <optional>

#include "engine/HttpResult.h"
#include "net/NetText.h"
#include "quillmerecommon/CryptoHelpers.h"

namespace {

// No device's or the cloud's error answer is longer.
constexpr std::size_t kAnswerLimit = 65536;

}  // namespace

bool SameHexDigest(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsErrorAnswer(const std::string& bytes, Json::Value& reply) {
    Json::Value v;
    if (!ParseJsonObject(bytes, v)) return false;
    if (!v.isMember("code") || !(v.isMember("err_msg") || v.isMember("errorMsg"))) return false;
    reply = v;
    return true;
}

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

namespace {

// A decimal number that fills `text` (at least one digit, no sign).
std::optional<std::int64_t> wholeNumber(const std::string& text, std::size_t& i) {
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        if (value > (INT64_MAX - 9) / 10) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (digits == 0) return std::nullopt;
    return value;
}

std::string lowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

namespace {

// "bytes <first>-<last>/<size or *>": the first byte and the file's size
// (-1 for "*"), or none when the header is missing or cannot be read.
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t size = -1;
};

std::optional<ContentRange> contentRangeOf(const std::string& headers) {
    const std::optional<std::string> range = qm_net::headerField(headers, "content-range");
    if (!range) return std::nullopt;
    const std::string& line = *range;
    if (line.compare(0, 6, "bytes ") != 0) return std::nullopt;
    std::size_t i = 6;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::optional<std::int64_t> first = wholeNumber(line, i);
    if (!first || i >= line.size() || line[i] != '-') return std::nullopt;
    ContentRange out;
    out.first = *first;
    const std::size_t slash = line.find('/', i);
    if (slash != std::string::npos) {
        std::size_t k = slash + 1;
        if (const std::optional<std::int64_t> size = wholeNumber(line, k)) out.size = *size;
    }
    return out;
}

}  // namespace

bool RangeAnswerStartsAt(const std::string& headers, std::int64_t start) {
    const std::optional<ContentRange> range = contentRangeOf(headers);
    return range && range->first == start;
}

bool AnswerTypeIsPage(const std::string& headers) {
    const std::optional<std::string> type = qm_net::headerField(headers, "content-type");
    if (!type) return false;
    const std::string t = lowerText(*type);
    return t.rfind("text/html", 0) == 0 || t.rfind("application/xhtml", 0) == 0;
}

bool AnswerTypeIsJson(const std::string& headers) {
    const std::optional<std::string> type = qm_net::headerField(headers, "content-type");
    return type && lowerText(*type).rfind("application/json", 0) == 0;
}

bool AnswerIsFileData(long status, const std::string& headers, std::int64_t start, std::int64_t listedSize) {
    if (AnswerTypeIsPage(headers)) return false;
    const std::optional<std::string> length = qm_net::headerField(headers, "content-length");
    // The declared length, or -1 when there is none that is a whole number.
    std::int64_t declared = -1;
    if (length) {
        std::size_t i = 0;
        const std::optional<std::int64_t> number = wholeNumber(*length, i);
        if (number && i == length->size()) declared = *number;
    }
    if (status == 206) {
        if (qm_net::headerField(headers, "content-range")) {
            // Bytes of a file of another size than the one listed are bytes
            // of another version of it.
            const std::optional<ContentRange> range = contentRangeOf(headers);
            return range && range->first == start && (listedSize < 0 || range->size < 0 || range->size == listedSize);
        }
        // Without a Content-Range only the exact length of the rest proves it.
        return listedSize >= 0 && declared >= 0 && declared == listedSize - start;
    }
    if (status != 200 || start != 0) return false;
    if (listedSize < 0) return true;
    return declared >= 0 && declared == listedSize;
}
