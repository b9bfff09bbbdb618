// The multipart upload of a file range and the ranged download into a file,
// against a simulated device.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <fstream>
#include <iterator>

#include "ProcessSim.h"
#include "engine/RangeDownload.h"
#include "store/DBHelper.h"
#include "engine/TransferRecords.h"
#include "peers/RawListener.h"
#include "quillmerecommon/TextConvert.h"
#include "support/PollUntil.h"

using namespace simtest;

namespace {

// Builds a deterministic byte sequence so that a shifted or misplaced range shows up as a content
// mismatch. The i/251 term adds one every 251 bytes on top of i*131, masked to a byte: i=1 gives
// 131, i=2 gives 262&0xFF=6, and i=251 gives (32881+1)&0xFF=114.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

// Creates or truncates `path`, writes `content` and flushes it. The handle is returned still open,
// positioned after the data, and the caller closes it.
std::FILE* fileWith(const std::string& path, const std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fflush(f);
    return f;
}

// Flushes pending writes and seeks to the start, so the whole file is read whatever position
// earlier writes left. It reads in 64 KiB chunks until fread returns 0.
std::string readAll(std::FILE* f) {
    std::fflush(f);
    std::fseek(f, 0, SEEK_SET);
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

// A one-request HTTP server that keeps the raw request (the simulated devices
// hand multipart bodies to their form parser). Read `headers` and `body`
// after waitServed().
class RawServer {
public:
    int port() const { return listener_.port(); }
    bool waitServed() { return listener_.waitServed(1); }
    std::string headers, body;

private:
    // Reads until the header terminator appears, then sets `need` to the header length plus
    // Content-Length, or plus 0 when that header is absent. For example, 200 header bytes and
    // "Content-Length: 70100" give need=70300. The 16 skipped characters are the length of
    // "Content-Length: ", and stoull stops at the following CR.
    void serve(int c) {
        std::string data;
        char buf[65536];
        std::size_t need = std::string::npos;
        for (;;) {
            if (need == std::string::npos) {
                std::size_t end = data.find("\r\n\r\n");
                if (end != std::string::npos) {
                    headers = data.substr(0, end + 4);
                    std::size_t cl = headers.find("Content-Length: ");
                    need = end + 4 + (cl == std::string::npos ? 0 : std::stoull(headers.substr(cl + 16)));
                }
            }
            // Checked before recv so that a complete request never waits on another read.
            if (need != std::string::npos && data.size() >= need) break;
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            data.append(buf, static_cast<std::size_t>(n));
        }
        // A connection that closed or failed before `need` bytes arrived leaves `body` empty and
        // gets no reply.
        if (need != std::string::npos && data.size() >= need) {
            body = data.substr(headers.size(), need - headers.size());
            const std::string answer = "{\"code\":0}";
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer;
            // MSG_NOSIGNAL makes a peer that already closed return an error instead of raising
            // SIGPIPE.
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }
    // Declared after `headers` and `body`, so those strings exist before the listener can call
    // serve, and the listener is destroyed before them.
    qmsim::RawListener listener_{[this](int c) { serve(c); }};
};

// The leading "\r\n" makes the match start a header line, never the request line. Skipping the
// name plus 4 characters (CRLF and ": ") lands on the value, so "Content-Type" skips 16. Matching
// is case-sensitive, and an absent header yields an empty string.
std::string headerValue(const std::string& headers, const std::string& name) {
    std::size_t p = headers.find("\r\n" + name + ": ");
    if (p == std::string::npos) return std::string();
    p += name.size() + 4;
    return headers.substr(p, headers.find("\r\n", p) - p);
}

class TransferRequestsTest : public ::testing::Test {
protected:
    // One simulated device serves the whole suite. Its handlers record each request into the
    // static vectors under m_, which the tests read after a call returns.
    static void SetUpTestSuite() {
        dev_ = new ExtraDevice(makeDevice(false, "transfer"));
        dev_->device->addDeviceEndpoint(
            "upload",
            [](qmsim::SimRequest& req, qmsim::SimReply& reply) {
                std::lock_guard<std::mutex> g(m_);
                uploads_.push_back(req);
                reply.json["code"] = 0;
                // Answers with the received body size, so a response can be compared with what was
                // sent.
                reply.json["data"]["size"] = static_cast<Json::Int64>(req.body.size());
            },
            true);
        dev_->device->addDeviceEndpoint(
            "file",
            [](qmsim::SimRequest& req, qmsim::SimReply& reply) {
                std::lock_guard<std::mutex> g(m_);
                // The Range header is recorded before the missing check, so every request,
                // including the 404 case, leaves exactly one entry.
                ranges_.push_back(req.headers["range"]);
                if (req.query.count("missing")) {
                    reply.status = 404;
                    reply.json["code"] = 2009;
                    reply.json["err_msg"] = "not found";
                    return;
                }
                std::size_t start = 0;
                const std::string& r = req.headers["range"];
                // Takes the start from "bytes=N-…", where stoull stops at the dash. Without such a
                // header the start is 0.
                if (r.rfind("bytes=", 0) == 0) start = std::stoull(r.substr(6));
                // With "short" the device has only 4000000 of its 5000000 bytes, so a request
                // reaching 5000000 ends early.
                std::size_t size = req.query.count("short") ? 4000000 : 5000000;
                reply.status = 206;
                // Clamping the start to `size` keeps substr in range. For example, start 1048576
                // with the short size sends 2951424 bytes and "bytes 1048576-3999999/4000000".
                reply.setRaw(content().substr(std::min(start, size), size - std::min(start, size)));
                reply.headers["Content-Range"] = "bytes " + std::to_string(std::min(start, size)) + "-" +
                                                 std::to_string(size - 1) + "/" + std::to_string(size);
            },
            true);
    }
    // Also called by hand at the start of each loop case, so every case sees only its own recorded
    // requests and deliveries.
    void SetUp() override {
        recorder().clear();
        std::lock_guard<std::mutex> g(m_);
        uploads_.clear();
        ranges_.clear();
    }
    // Built once on first use; the "file" endpoint serves slices of these 5000000 bytes.
    static const std::string& content() {
        static const std::string c = pattern(5000000);
        return c;
    }
    static ProcessHelper& ph() { return ProcessHelper::getInstance(); }
    static int port() { return dev_->device->port(); }

    static ExtraDevice* dev_;
    static std::mutex m_;
    static std::vector<qmsim::SimRequest> uploads_;
    static std::vector<std::string> ranges_;
};
ExtraDevice* TransferRequestsTest::dev_ = nullptr;
std::mutex TransferRequestsTest::m_;
std::vector<qmsim::SimRequest> TransferRequestsTest::uploads_;
std::vector<std::string> TransferRequestsTest::ranges_;

// An upload of `file` to "upload" on 127.0.0.1:`port`.
UploadSend uploadSend(int taskId, const std::string& deviceId, int port, std::int64_t fileId, std::FILE* file,
                      std::int64_t fileSize, std::int64_t offset, std::int64_t span) {
    UploadSend send;
    send.taskId = taskId;
    send.deviceId = deviceId;
    send.host = "127.0.0.1";
    send.port = port;
    send.endpoint = L"upload";
    send.fileId = fileId;
    send.file = file;
    send.fileSize = fileSize;
    send.offset = offset;
    send.span = span;
    return send;
}

// An upload row of the device in status 6 under the id the sender reports
// on: its progress is stored and told only for a row being sent.
void rowBeingSent(const std::string& deviceId, std::int64_t fileId, std::int64_t bytes) {
    // INSERT OR REPLACE lets repeated cases reuse file id 7. The row has status 6, offset 0 and
    // `bytes` as its size. A failed ASSERT only leaves this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    DeviceDB* dev = DBHelper::getInstance().getDeviceDB(deviceId);
    ASSERT_TRUE(dev);
    ASSERT_EQ(DBHelper::execDML(dev->db,
                                "INSERT OR REPLACE INTO quillmere_transfer_upload_file_infos(file_id, task_id, "
                                "backup_id, nas_path, local_path, transfer_status, file_bytes, transfer_offset) "
                                "VALUES(?, 1, -1, '', '/sent', 6, ?, 0)",
                                {fileId, bytes}),
              0);
}

// For this "vkh" id, offset 1000 with span 999 must be refused as HTTP_RESULT_OFFSET_PAST_END
// before any request reaches the device.
TEST_F(TransferRequestsTest, HardwareUploadWithEndBeforeOffsetSendsNothing) {
    std::FILE* f = fileWith(homeDir() + "/up0.bin", pattern(2000));
    Json::Value answer;
    EXPECT_EQ(ph().nasUploadFile(uploadSend(TASK_UPLOAD_FILE, "vkhUp0", port(), 1, f, 2000, 1000, 999), answer),
              HTTP_RESULT_OFFSET_PAST_END);
    std::fclose(f);
    std::lock_guard<std::mutex> g(m_);
    EXPECT_TRUE(uploads_.empty());
}

TEST_F(TransferRequestsTest, UploadSendsHeadFileRangeAndTailWithTheDeclaredLength) {
    struct Case {
        const char* deviceId;
        std::int64_t offset, span, expectedBytes;
    };
    // In these cases the "vkh" ids expect span minus offset bytes (1000, 70000 gives 69000), while
    // the "vkp" ids expect span bytes from the offset (5000, 40000 gives 40000).
    const std::string data = pattern(70000);
    // vkhUp4: the file grew to 70000 bytes after its row was sized at 50000;
    // the body still carries exactly the declared range.
    for (const Case& c : {Case{"vkpUp1", 0, 70000, 70000}, Case{"vkhUp2", 1000, 70000, 69000},
                          Case{"vkpUp3", 5000, 40000, 40000}, Case{"vkhUp4", 0, 50000, 50000}}) {
        SCOPED_TRACE(c.deviceId);
        SetUp();
        // A fresh one-request server per case, on its own port.
        RawServer server;
        ASSERT_NO_FATAL_FAILURE(rowBeingSent(c.deviceId, 7, 70000));
        std::FILE* f = fileWith(homeDir() + "/up.bin", data);
        Json::Value answer;
        ASSERT_EQ(ph().nasUploadFile(
                      uploadSend(TASK_UPLOAD_FILE, c.deviceId, server.port(), 7, f, 70000, c.offset, c.span), answer),
                  HTTP_RESULT_OK);
        std::fclose(f);
        ASSERT_TRUE(server.waitServed());
        const std::string ct = headerValue(server.headers, "Content-Type");
        ASSERT_EQ(ct.rfind("multipart/form-data; boundary=", 0), 0u) << server.headers;
        const std::string boundary = ct.substr(ct.find("boundary=") + 9);
        // Only the boundary's leading 14 dashes are fixed; the rest is not checked.
        ASSERT_EQ(boundary.substr(0, 14), std::string(14, '-'));
        const std::string head = "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"file_name\"\r\n\r\n";
        // The closing delimiter is preceded by CRLF and followed by CRLF plus an empty line.
        const std::string tail = "\r\n--" + boundary + "--\r\n\r\n";
        const std::string expected = head + data.substr(c.offset, c.expectedBytes) + tail;
        EXPECT_EQ(server.body.size(), expected.size());
        EXPECT_TRUE(server.body == expected);
        EXPECT_EQ(headerValue(server.headers, "Content-Length"), std::to_string(expected.size()));
        EXPECT_EQ(JsonInt(answer, "code", -1), 0);
        // Progress reached the whole range (the row's, told by the store).
        auto updates = recorder().all();
        ASSERT_FALSE(updates.empty());
        const Delivery& last = updates.back();
        EXPECT_EQ(last.taskId, TASK_UPDATE_FILE_TASK);
        EXPECT_EQ(last.deviceId, c.deviceId);
        // The last progress equals offset plus bytes sent: 1000+69000=70000 for vkhUp2 and
        // 5000+40000=45000 for vkpUp3.
        EXPECT_EQ(JsonInt(last.answer, "transferred"), c.offset + c.expectedBytes);
        EXPECT_EQ(JsonInt(last.answer, "status"), 6);
    }
}

// Runs an upload inside a handler, so that a newer post can supersede it.
std::atomic<bool> g_gate{false};
// g_entered tells the test the handler has started; g_gate holds the handler until the newer task
// has been posted.
std::atomic<bool> g_entered{false};
std::atomic<int> g_uploadResult{-1};
// The payload is "deviceId:port", split at the first colon, so "vkpGone:41234" gives device
// "vkpGone" and port 41234. Any other payload, such as the empty one posted second, returns at
// once.
void uploadingHandler(TaskEngine& e, int taskId, TaskPayload& payload) {
    auto* id = payload.as<std::string>();
    if (!id) return;
    g_entered = true;
    while (!g_gate.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::FILE* f = fileWith(simtest::homeDir() + "/abandon.bin", pattern(300000));
    Json::Value answer;
    g_uploadResult = ProcessHelper::getInstance().nasUploadFile(
        uploadSend(taskId, id->substr(0, id->find(':')), std::stoi(id->substr(id->find(':') + 1)), 99, f, 300000, 0,
                   300000),
        answer);
    std::fclose(f);
    g_gate = false;  // the newer payload returns at once
}

TEST_F(TransferRequestsTest, UploadWhoseRowChangedIsAbandonedWithoutAnError) {
    // Replaces the handler of TASK_PLAY_LOCAL_FILE for this test only; it is cleared at the end.
    ph().engine().setHandler(TASK_PLAY_LOCAL_FILE, &uploadingHandler);
    for (const char* id : {"vkpGone", "vkhGone"}) {
        SCOPED_TRACE(id);
        SetUp();
        g_gate = false;
        g_entered = false;
        g_uploadResult = -1;
        ph().postTask(TASK_PLAY_LOCAL_FILE, new std::string(std::string(id) + ":" + std::to_string(port())));
        // Waits until the first task is inside the handler, so the second post is queued while it
        // runs.
        ASSERT_TRUE(qmtest::pollUntil([] { return g_entered.load(); }, std::chrono::seconds(60)));
        // A newer request is pending and the row (never stored) is not
        // transferring: the upload gives up after its first block.
        ph().postTask(TASK_PLAY_LOCAL_FILE, TaskPayload());
        // The gate opens only after the newer task is pending, so the upload starts with a newer
        // request already waiting.
        g_gate = true;
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
        EXPECT_EQ(g_uploadResult.load(), HTTP_RESULT_OK);
        std::lock_guard<std::mutex> g(m_);
        EXPECT_TRUE(uploads_.empty());  // the device never got a whole request
        // At most one progress delivery for the abandoned upload.
        EXPECT_LE(recorder().count(TASK_UPDATE_FILE_TASK), 1);
    }
    ph().engine().setHandler(TASK_PLAY_LOCAL_FILE, nullptr);
}

// The expected Range header is "bytes=start-total", with the end left open when total is 0: start
// 1048576 and total 5000000 give "bytes=1048576-5000000".
TEST_F(TransferRequestsTest, RangedDownloadWritesTheRangeAndChecksItsEnd) {
    struct Case {
        const char* what;
        std::wstring endpoint;
        std::int64_t start, total;
        bool privateClient;
        int expected;
        std::string range;
    };
    const Case cases[] = {
        {"whole range", L"file", 1048576, 5000000, true, HTTP_RESULT_OK, "bytes=1048576-5000000"},
        {"shared client", L"file", 0, 5000000, false, HTTP_RESULT_OK, "bytes=0-5000000"},
        {"open end", L"file", 4000000, 0, true, HTTP_RESULT_OK, "bytes=4000000-"},
        {"came up short", L"file?short=1", 1048576, 5000000, true, HTTP_RESULT_NETWORK_ERROR,
         "bytes=1048576-5000000"},
        {"error body", L"file?missing=1", 0, 5000000, true, HTTP_RESULT_ERROR_BODY, "bytes=0-5000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // "w+b" truncates, so readAll sees only the bytes this case wrote.
        std::FILE* f = std::fopen((homeDir() + "/down.bin").c_str(), "w+b");
        std::string errorBody;
        RangeDownload fetch;
        fetch.taskId = TASK_DOWNLOAD_FILE;
        fetch.host = "127.0.0.1";
        fetch.port = port();
        fetch.endpoint = c.endpoint;
        fetch.privateClient = c.privateClient;
        fetch.deviceId = "vkhDown";
        fetch.fileId = 5;
        fetch.start = c.start;
        fetch.total = c.total;
        fetch.file = f;
        int result = ph().nasDownloadRange(fetch, &errorBody);
        EXPECT_EQ(result, c.expected);
        std::string got = readAll(f);
        std::fclose(f);
        {
            std::lock_guard<std::mutex> g(m_);
            // Each case must issue exactly one request to the device.
            ASSERT_EQ(ranges_.size(), 1u);
            EXPECT_EQ(ranges_[0], c.range);
        }
        if (c.expected == HTTP_RESULT_OK) {
            // The file holds everything from start to the end of content: 5000000-1048576=3951424
            // bytes for the "whole range" case.
            EXPECT_EQ(got, content().substr(c.start));
        } else if (c.expected == HTTP_RESULT_ERROR_BODY) {
            // The device's answer is handed back; the file holds none of it.
            EXPECT_EQ(got, "");
            Json::Value err;
            ASSERT_TRUE(ParseJsonObject(errorBody, err));
            EXPECT_EQ(JsonInt(err, "code"), 2009);
        }
    }
    // An explicit URL replaces host, port and endpoint; only web addresses.
    std::FILE* f = std::fopen((homeDir() + "/down2.bin").c_str(), "w+b");
    RangeDownload direct;
    direct.taskId = TASK_DOWNLOAD_FILE;
    // Host, port and endpoint are deliberately unusable, so success shows the download went to
    // `url`.
    direct.host = "nowhere.invalid";
    direct.port = 1;
    direct.endpoint = L"x";
    direct.url = L"http://127.0.0.1:" + std::to_wstring(port()) + L"/file";
    direct.privateClient = true;
    direct.fileId = 5;
    direct.start = 4900000;
    direct.file = f;
    EXPECT_EQ(ph().nasDownloadRange(direct), HTTP_RESULT_OK);
    // A start of 4900000 leaves the last 100000 bytes.
    EXPECT_EQ(readAll(f), content().substr(4900000));
    // An explicit URL is used even when it is empty or not a web address.
    for (const wchar_t* bad : {L"file:///etc/hostname", L""}) {
        // Copies the working request, then makes host, port and endpoint valid. The network error
        // therefore comes from the bad `url` being used, not from those fields.
        RangeDownload local = direct;
        local.host = "127.0.0.1";
        local.port = port();
        local.endpoint = L"file";
        local.url = bad;
        local.start = 0;
        EXPECT_EQ(ph().nasDownloadRange(local), HTTP_RESULT_NETWORK_ERROR);
    }
    std::fclose(f);
}

}  // namespace
