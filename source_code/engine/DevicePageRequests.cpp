// Device answers that hold one page of a list, read as they arrive: a
// device may send every entry it has to a request for one page, and only the
// page is kept.

#include <algorithm>
#include <cstring>

#include "engine/ProcessHelper.h"
#include "engine/QueueClient.h"
#include "results/DebugOutput.h"
#include "net/WinHttpClient.h"
#include "quillmerecommon/JsonPageReader.h"
#include "quillmerecommon/TextConvert.h"

namespace {

std::wstring pageUrl(const std::string& host, int port, const std::wstring& endpoint) {
    return L"http://" + AnsiToWide(host) + L":" + std::to_wstring(port) + L"/" + endpoint;
}

// Whether the text so far held "<html>" and "</html>", compared without
// case: a GET answer that opens an HTML page and never closes it broke off
// (as the client judges an answer kept whole).
class HtmlMarks {
public:
    void scan(const char* data, std::size_t size) {
        if (open_ && close_) return;
        // A mark split between two pieces.
        std::string joint = tail_;
        joint.append(data, std::min<std::size_t>(size, kLongest));
        look(joint.data(), joint.size());
        look(data, size);
        if (size >= kLongest) {
            tail_.assign(data + size - kLongest, kLongest);
        } else {
            tail_.append(data, size);
            if (tail_.size() > kLongest) tail_.erase(0, tail_.size() - kLongest);
        }
    }
    bool brokeOff() const { return open_ && !close_; }

private:
    static constexpr std::size_t kLongest = 6;  // "</html" before its '>'
    static bool at(const char* p, const char* end, const char* mark) {
        for (; *mark; ++p, ++mark) {
            if (p == end) return false;
            char c = *p;
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != *mark) return false;
        }
        return true;
    }
    void look(const char* data, std::size_t size) {
        const char* end = data + size;
        for (const char* p = data; p < end;) {
            p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
            if (!p) break;
            if (at(p, end, "<html>")) open_ = true;
            if (at(p, end, "</html>")) close_ = true;
            ++p;
        }
    }
    std::string tail_;
    bool open_ = false;
    bool close_ = false;
};

struct PageSink {
    PageSink(const char* member, std::int64_t keep, std::int64_t limit)
        : reader(member, keep, limit > 0 ? static_cast<std::size_t>(limit) : 0), limit(limit) {}
    JsonPageReader reader;
    HtmlMarks html;
    const std::int64_t limit;
    std::int64_t afterBreak = 0;  // bytes read after the text broke
    bool tooLarge = false;
};

bool readPagePiece(void* user, const char* data, std::size_t size) {
    auto* sink = static_cast<PageSink*>(user);
    sink->html.scan(data, size);
    const JsonPageReader::Status status = sink->reader.feed(data, size);
    if (status == JsonPageReader::Status::TooLarge) {
        sink->tooLarge = true;
        return false;
    }
    // A broken text is read on only to tell a broken-off page from a bad
    // answer, and no further than an answer may be long.
    if (status == JsonPageReader::Status::Broken) {
        sink->afterBreak += static_cast<std::int64_t>(size);
        if (sink->limit > 0 && sink->afterBreak > sink->limit) {
            sink->tooLarge = true;
            return false;
        }
    }
    return true;
}

// The result of a whole page text, as a device answer kept whole gives it.
HttpResult pageResult(PageSink& sink, Json::Value& answer) {
    switch (sink.reader.finish()) {
    case JsonPageReader::Status::Complete:
        break;
    case JsonPageReader::Status::TooLarge:
        return HTTP_RESULT_ANSWER_TOO_LARGE;
    default:
        return HTTP_RESULT_PARSE_ERROR;
    }
    // The kept text takes the way of an answer kept whole (through wide
    // text), so both read alike.
    if (!ParseJsonObject(WideToUtf8(Utf8ToWide(sink.reader.takeText())), answer)) return HTTP_RESULT_PARSE_ERROR;
    const std::int64_t code = JsonInt(answer, "code", 0);
    if (code == 0) return HTTP_RESULT_OK;
    if (code < INT32_MIN || code > INT32_MAX) return NAS_CODE_UNKNOWN;
    return normalizeNasCode(static_cast<int>(code));
}

}  // namespace

HttpResult ProcessHelper::nasGetPage(int taskId, const std::string& host, int port, const std::wstring& endpoint,
                                     const char* member, std::int64_t keep, Json::Value& answer) {
    const std::wstring url = pageUrl(host, port, endpoint);
    HttpResult result = HTTP_RESULT_NETWORK_ERROR;
    UseQueueClient(engine_, taskId, url, [&](WinHttpClient& client) {
        PageSink sink(member, keep, GetDefaultHttpLimits().bodyBytes);
        HttpStreamRequest stream;
        stream.writer = &readPagePiece;
        stream.writerUser = &sink;
        stream.boundTotal = true;
        // A page costs what its entries cost, not a transfer's buffer.
        stream.receiveBuffer = 16 * 1024;
        if (!client.sendStreamRequest(L"GET", stream) || sink.html.brokeOff()) {
            DebugOutput("get request err: " + RedactUrl(WideToUtf8(url)) + "\n");
            result = sink.tooLarge ? HTTP_RESULT_ANSWER_TOO_LARGE : FailedRequestResult(client);
            return;
        }
        result = pageResult(sink, answer);
    });
    if (isTaskObsolete(taskId)) result = HTTP_RESULT_OK;
    return result;
}
