/*
 * Tests WinHttpClient against several local peers. One is a loopback server that echoes what it
 * received and serves sized, chunked, held or dribbled bodies. Another is a raw listener that
 * captures one request as sent. The others are the simulator's server and device, whose fault
 * switches drop, truncate or slow answers. Buffered requests through sendRequest are checked for
 * headers, the kept body copy, unfollowed redirects, error codes, the single retry and limits.
 * Streamed requests through sendStreamRequest move bodies through reader and writer callbacks that
 * can abandon a transfer.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>

#include "net/LoopbackServer.h"
#include "net/NetText.h"
#include "net/WinHttpClient.h"
#include "peers/RawListener.h"
#include "peers/SimDevice.h"
#include "peers/SimHttp.h"

namespace {

// Converts through UTF-8, so echoed multibyte text compares byte for byte with a std::string.
std::string narrow(const std::wstring& w) { return qm_net::wideToUtf8(w); }

class WinHttpClientTest : public ::testing::Test {
protected:
    // Each test gets its own server. As these tests read lastEcho(), it puts the verb on the first
    // line, then the headers ended by \n, then a blank line and the body.
    LoopbackServer server;
};

TEST_F(WinHttpClientTest, GetSendsExtraHeadersAndKeepsTheResponse) {
    WinHttpClient client(server.url("/echo"));
    client.setExtraHeaders(L"X-One: 1\r\n");
    ASSERT_TRUE(client.sendRequest(L"get"));  // verb compared without case
    EXPECT_EQ(client.getResponseStatusCode(), L"200");
    EXPECT_EQ(client.getCharset(), L"UTF-8");
    EXPECT_NE(client.getResponseHeader().find(L"X-Server: loopback"), std::wstring::npos);
    EXPECT_EQ(client.getHost(), L"127.0.0.1");

    std::string seen = server.lastEcho();
    // The echo shows the verb upper-cased, though "get" was passed.
    EXPECT_EQ(seen.rfind("GET\n", 0), 0u);
    EXPECT_NE(seen.find("X-One: 1\n"), std::string::npos);
    EXPECT_NE(seen.find("User-Agent: WinHttpClient\n"), std::string::npos);
    EXPECT_EQ(seen.find("Expect:"), std::string::npos);
    EXPECT_EQ(narrow(client.getResponseContent()), seen);
    // The reported content length is the size of the echoed text, read here as an int32_t.
    EXPECT_EQ(client.getContentLength(), static_cast<int32_t>(seen.size()));
}

// Reads one raw request on a socket of its own and answers it.
class RawCapture {
public:
    std::wstring url() const {
        std::string u = "http://127.0.0.1:" + std::to_string(listener_.port()) + "/raw";
        return std::wstring(u.begin(), u.end());
    }
    // Blocks until the listener has served one connection, then reads the capture under the same
    // lock the handler takes when it stores it.
    std::string request() {
        listener_.waitServed(1);
        std::lock_guard<std::mutex> lock(mutex_);
        return request_;
    }

private:
    std::mutex mutex_;
    std::string request_;
    // For each accepted socket c, the handler reads until the blank line that ends the head, or
    // until the peer closes or errors. It stores what came and answers a fixed two-byte 200 with
    // Connection: close. Only the head is sure to be captured; a body appears only if it arrived
    // in the same reads.
    qmsim::RawListener listener_{[this](int c) {
        std::string got;
        char buf[4096];
        while (got.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof(buf), 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            request_ = got;
        }
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        ::send(c, reply, sizeof(reply) - 1, MSG_NOSIGNAL);
    }};
};

TEST(WinHttpClientRaw, HeadersWithAnEmptyValueAreSentAndNoDefaultsAdded) {
    RawCapture raw;
    WinHttpClient client(raw.url());
    std::string body = "{}";
    client.setRequestBody(body.data(), body.size());
    // token has an empty value; the test checks that the header still goes out instead of being
    // dropped.
    client.setExtraHeaders(L"token: \r\nappid: x\r\n");
    ASSERT_TRUE(client.sendRequest(L"POST"));
    std::string request = raw.request();
    EXPECT_NE(request.find("\r\ntoken:"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nappid: x\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nContent-Length: 2\r\n"), std::string::npos);
    EXPECT_EQ(request.find("Expect"), std::string::npos);
    EXPECT_EQ(request.find("Content-Type"), std::string::npos);  // only what the caller sets
}

TEST_F(WinHttpClientTest, PostSendsTheBodyBytesAndItsOwnHeaders) {
    WinHttpClient client(server.url("/echo"));
    std::string body = "{\"mobile\":\"138\",\"名\":\"值\"}\n";
    ASSERT_TRUE(client.setRequestBody(body.data(), body.size()));
    body[0] = '#';  // the client keeps its own copy
    client.setExtraHeaders(L"Content-Type: application/json; charset=utf-8\r\n");
    client.setUserAgent(L"Quillmere PC Client");
    ASSERT_TRUE(client.sendRequest(L"POST"));
    std::string seen = server.lastEcho();
    EXPECT_EQ(seen.rfind("POST\n", 0), 0u);
    EXPECT_NE(seen.find("Content-Type: application/json; charset=utf-8\n"), std::string::npos);
    EXPECT_NE(seen.find("User-Agent: Quillmere PC Client\n"), std::string::npos);
    EXPECT_EQ(seen.find("Expect:"), std::string::npos);
    // The body is everything after the first blank line. It still begins with '{', so the later
    // edit to the caller's string never reached what was sent.
    EXPECT_EQ(seen.substr(seen.find("\n\n") + 2), "{\"mobile\":\"138\",\"名\":\"值\"}\n");
    // Decoded as UTF-8.
    EXPECT_NE(client.getResponseContent().find(L"\"名\":\"值\""), std::wstring::npos);
}

TEST_F(WinHttpClientTest, RejectsAnEmptyUrlAndOtherVerbs) {
    WinHttpClient empty;
    EXPECT_FALSE(empty.sendRequest(L"GET"));
    // A default-constructed client has no URL and fails before connecting.
    EXPECT_EQ(empty.getLastError(), WINHTTP_CLIENT_ERROR_EMPTY_URL);

    WinHttpClient client(server.url("/echo"));
    // Only GET and POST are accepted; PUT fails with BAD_VERB before any connection is made.
    EXPECT_FALSE(client.sendRequest(L"PUT"));
    EXPECT_EQ(client.getLastError(), WINHTTP_CLIENT_ERROR_BAD_VERB);
    EXPECT_EQ(server.lastEcho(), "");  // nothing was sent

    // A malformed address and a non-web scheme both fail; only the result is checked, not which
    // error code.
    WinHttpClient bad(L"not a url");
    EXPECT_FALSE(bad.sendRequest(L"GET"));
    WinHttpClient scheme(L"file:///etc/passwd");
    EXPECT_FALSE(scheme.sendRequest(L"GET"));
}

// The 302 comes back to the caller as it is, with its own status, Location and body; targetHits at
// 0 shows /target was never requested.
TEST_F(WinHttpClientTest, DoesNotFollowRedirects) {
    WinHttpClient client(server.url("/redirect"));
    ASSERT_TRUE(client.sendRequest(L"GET"));
    EXPECT_EQ(client.getResponseStatusCode(), L"302");
    EXPECT_NE(client.getResponseHeader().find(L"Location: /target"), std::wstring::npos);
    EXPECT_EQ(client.getResponseContent(), L"moved");
    EXPECT_EQ(server.targetHits(), 0);
}

TEST_F(WinHttpClientTest, ReadsBodiesWholeWhateverTheirSize) {
    struct Case {
        const char* path;
        size_t size;
    } cases[] = {{"/bytes/10240", 10240},
                 {"/bytes/100000", 100000},
                 {"/bytes/0", 0},
                 {"/bytes/70000?chunked=1", 70000},  // no Content-Length
                 {"/bytes/5000000", 5000000}};
    // One client is reused for every case, so each answer must fully replace the previous one.
    WinHttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        client.setUrl(server.url(c.path));
        ASSERT_TRUE(client.sendRequest(L"GET"));
        EXPECT_EQ(client.getReceivedLength(), c.size);
        EXPECT_EQ(client.getResponseContent().size(), c.size);  // no stray character at the end
        if (c.size) {
            // The served bytes start with 'a' and end with 'x', so checking both ends shows the
            // whole body came through, the 5 MB one included.
            EXPECT_EQ(client.getResponseBody()[0], 'a');
            EXPECT_EQ(client.getResponseContent().back(), L'x');
        }
    }
}

TEST_F(WinHttpClientTest, AnEmptyAnswerDoesNotKeepThePreviousContent) {
    WinHttpClient client(server.url("/bytes/10"));
    ASSERT_TRUE(client.sendRequest(L"GET"));
    ASSERT_EQ(client.getResponseContent().size(), 10u);
    client.setUrl(server.url("/bytes/0"));
    ASSERT_TRUE(client.sendRequest(L"GET"));
    // A zero-length body must clear the 10 characters of the previous answer rather than leave
    // them in place.
    EXPECT_EQ(client.getResponseContent(), L"");
}

TEST_F(WinHttpClientTest, AnOpenedButUnclosedHtmlPageFailsOnlyForGet) {
    // The body decodes to "<HTML><body>error": an opening html tag with no closing one.
    std::wstring truncated = server.url("/text?type=text/html&body=%3CHTML%3E%3Cbody%3Eerror");
    WinHttpClient client(truncated);
    // GET treats such a page as cut short and fails with TRUNCATED_HTML, while POST accepts the
    // same answer.
    EXPECT_FALSE(client.sendRequest(L"GET"));
    EXPECT_EQ(client.getLastError(), WINHTTP_CLIENT_ERROR_TRUNCATED_HTML);
    EXPECT_TRUE(client.sendRequest(L"POST"));

    // With a closing tag present, GET succeeds.
    client.setUrl(server.url("/text?type=text/html&body=%3Chtml%3Eok%3C/html%3E"));
    EXPECT_TRUE(client.sendRequest(L"GET"));
}

TEST_F(WinHttpClientTest, ReceiveTimeoutFailsTheRequest) {
    WinHttpClient client(server.url("/bytes/10"));
    // The last two limits are 300 ms. The quick /bytes answer fits within them, and the held
    // answer does not.
    client.setTimeouts(0, 60000, 300, 300);
    ASSERT_TRUE(client.sendRequest(L"GET"));  // the held request reuses this connection
    client.setUrl(server.url("/held"));
    EXPECT_FALSE(client.sendRequest(L"GET"));
    EXPECT_EQ(client.getLastError(), WINHTTP_CLIENT_ERROR_CURL_BASE + 28);  // operation timed out
    // A time-out is not reported as a stop.
    EXPECT_FALSE(client.wasStopped());
}

TEST_F(WinHttpClientTest, StopCancelsATransferInProgressAndDoesNotStick) {
    // An answer before on the same client: the stopped request does not
    // show it as its own.
    WinHttpClient client(server.url("/bytes/10"));
    ASSERT_TRUE(client.sendRequest(L"GET"));
    ASSERT_EQ(client.getResponseStatusCode(), L"200");
    client.setUrl(server.url("/dribble"));
    // The request runs on another thread, so stop() can be called from this one while /dribble is
    // still sending.
    auto result = std::async(std::launch::async, [&] { return client.sendRequest(L"GET"); });
    // Waits for the first dribbled piece, so the stop lands mid-transfer and not before the
    // request starts.
    ASSERT_TRUE(server.waitDribble(1));
    client.stop();
    // A bounded wait, so a stop that never takes effect fails the test instead of hanging it.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(result.get());  // a stopped request ends with true
    EXPECT_TRUE(client.wasStopped());
    EXPECT_EQ(client.getResponseStatusCode(), L"");
    EXPECT_EQ(client.getResponseContent(), L"");
    EXPECT_EQ(client.getReceivedLength(), 0u);

    // A stop issued while idle does not touch the next request.
    client.stop();
    client.setUrl(server.url("/bytes/100"));
    EXPECT_TRUE(client.sendRequest(L"GET"));
    EXPECT_FALSE(client.wasStopped());
    EXPECT_EQ(client.getReceivedLength(), 100u);
}

TEST_F(WinHttpClientTest, RefusedConnectionFails) {
    int port;
    {
        qmsim::SimHttpServer gone;
        ASSERT_TRUE(gone.start());
        port = gone.port();
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    WinHttpClient client(std::wstring(url.begin(), url.end()));
    EXPECT_FALSE(client.sendRequest(L"GET"));
    // Any nonzero error passes; the exact code for a refused connection is not fixed here.
    EXPECT_NE(client.getLastError(), 0);
}

// Dropped connections and truncated bodies, served by the simulator's server.
class BrokenAnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The JSON answer carries a 5000-character payload, which gives a body of several
        // kilobytes to drop or truncate.
        sim.addEndpoint("data", [](qmsim::SimRequest&, qmsim::SimReply& reply) {
            reply.json["code"] = 0;
            reply.json["payload"] = std::string(5000, 'p');
        });
        ASSERT_TRUE(sim.start());
    }
    std::wstring url() const {
        std::string u = sim.baseUrl() + "/data";
        return std::wstring(u.begin(), u.end());
    }
    qmsim::SimHttpServer sim;
};

TEST_F(BrokenAnswerTest, DroppedOrTruncatedAnswersAreFailuresAndKeepThePreviousResponse) {
    WinHttpClient client(url());
    ASSERT_TRUE(client.sendRequest(L"GET"));
    std::wstring good = client.getResponseContent();
    for (qmsim::FaultKind kind : {qmsim::FaultKind::Drop, qmsim::FaultKind::Truncate}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Judging by the retry test below, the last value is how many answers the fault hits; -1
        // means all of them.
        sim.setFault("data", {kind, 0, 0, -1});
        EXPECT_FALSE(client.sendRequest(L"GET"));
        EXPECT_FALSE(client.sendRequest(L"POST"));
        // Each failure, for GET and POST alike, leaves the content of the last good answer in
        // place.
        EXPECT_EQ(client.getResponseContent(), good);
        sim.clearFaults();
    }
}

TEST_F(BrokenAnswerTest, AFailedAttemptIsRetriedOnce) {
    WinHttpClient client(url());
    sim.setFault("data", {qmsim::FaultKind::Drop, 0, 0, 1});
    // Records are cleared after the fault is set, so requestCount counts only this call's
    // attempts.
    sim.clearRecords();
    EXPECT_TRUE(client.sendRequest(L"GET"));
    // The first attempt is dropped and the retry succeeds, which makes two requests in all.
    EXPECT_EQ(sim.requestCount("data"), 2);

    sim.setFault("data", {qmsim::FaultKind::Drop, 0, 0, 2});
    sim.clearRecords();
    EXPECT_FALSE(client.sendRequest(L"GET"));
    EXPECT_EQ(sim.requestCount("data"), 2);  // no third attempt
}

TEST(WinHttpClientChannels, ADeviceRefusingOneOfItsTwoAddressesFailsOnlyThere) {
    qmsim::SimDevice device(qmsim::SimDeviceKind::Hardware, "vkh1");
    ASSERT_TRUE(device.start());
    device.refuseLan();
    auto at = [&](const std::string& host) {
        std::string u = "http://" + host + ":" + std::to_string(device.port()) + "/helloQZ?device_flag=vkh1&platform=DesktopWindows";
        return std::wstring(u.begin(), u.end());
    };
    // The same client is reused through setUrl, so the failure at the refused address must not
    // keep the next address from succeeding.
    WinHttpClient client(at("127.0.0.1"));
    EXPECT_FALSE(client.sendRequest(L"GET"));
    client.setUrl(at("localhost"));
    ASSERT_TRUE(client.sendRequest(L"GET"));
    EXPECT_NE(client.getResponseContent().find(L"\"code\":0"), std::wstring::npos);
}

// Streaming of request and response bodies through the hooks.
struct Source {
    std::string data;
    size_t pos = 0;
    // Offset from which read fails; a negative value means it never fails.
    int64_t failAt = -1;
    // Upload callback. It copies up to size bytes from pos and advances pos, returning 0 at the
    // end of data. Once pos reaches a non-negative failAt, it returns -1 instead.
    static int64_t read(void* user, char* buf, size_t size) {
        auto* s = static_cast<Source*>(user);
        if (s->failAt >= 0 && static_cast<int64_t>(s->pos) >= s->failAt) return -1;
        size_t n = std::min(size, s->data.size() - s->pos);
        std::memcpy(buf, s->data.data() + s->pos, n);
        s->pos += n;
        return static_cast<int64_t>(n);
    }
};

struct Sink {
    std::string data;
    size_t limit = SIZE_MAX;
    // Download callback. It appends every piece, then returns false once limit or more bytes are
    // held, and the client treats that as abandoning the transfer.
    static bool write(void* user, const char* p, size_t n) {
        auto* s = static_cast<Sink*>(user);
        s->data.append(p, n);
        return s->data.size() < s->limit;
    }
};

TEST_F(WinHttpClientTest, StreamsRequestAndResponseBodies) {
    Source source;
    for (int i = 0; i < 70000; ++i) source.data.push_back(static_cast<char>(i * 7));
    unsigned long sum = 0;
    // A rolling hash of the bytes; the /upload endpoint reports a sum that must match it, so every
    // byte must arrive in order.
    for (unsigned char c : source.data) sum = sum * 31 + c;

    WinHttpClient client(server.url("/upload"));
    HttpStreamRequest up;
    up.reader = &Source::read;
    up.readerUser = &source;
    // The length is announced up front; the reported size of 70000 shows that every byte went
    // through the reader.
    up.uploadLength = static_cast<int64_t>(source.data.size());
    ASSERT_TRUE(client.sendStreamRequest(L"POST", up));
    EXPECT_EQ(narrow(client.getResponseContent()),
              "{\"size\":70000,\"sum\":" + std::to_string(sum) + "}");

    Sink sink;
    HttpStreamRequest down;
    down.writer = &Sink::write;
    down.writerUser = &sink;
    client.setUrl(server.url("/bytes/300000"));
    ASSERT_TRUE(client.sendStreamRequest(L"GET", down));
    EXPECT_EQ(sink.data.size(), 300000u);
    EXPECT_EQ(client.getResponseStatusCode(), L"200");
    // The announced length is still reported even though the body went to the writer and not into
    // memory.
    EXPECT_EQ(client.getContentLength64(), 300000);
}

TEST_F(WinHttpClientTest, AbandonedStreamsFailWithoutARetry) {
    // The reader gives up after its first piece; the body is longer than
    // the client's send buffer, so it is asked again.
    Source source;
    // 3 MiB of 'u'; the reader fails once 65536 bytes have been handed over.
    source.data.assign(3u << 20, 'u');
    source.failAt = 65536;
    WinHttpClient client(server.url("/upload"));
    HttpStreamRequest up;
    up.reader = &Source::read;
    up.readerUser = &source;
    up.uploadLength = static_cast<int64_t>(source.data.size());
    // The reader's -1 fails the whole request.
    EXPECT_FALSE(client.sendStreamRequest(L"POST", up));

    Sink sink;
    // The writer refuses after 1000 bytes, which stops the download early and fails it.
    sink.limit = 1000;
    HttpStreamRequest down;
    down.writer = &Sink::write;
    down.writerUser = &sink;
    client.setUrl(server.url("/bytes/300000"));
    EXPECT_FALSE(client.sendStreamRequest(L"GET", down));
    EXPECT_LT(sink.data.size(), 300000u);
}

// A device that pauses longer than the receive limit before it answers,
// its connection open all along: the download waits for it (one request,
// every byte) instead of failing. Only a silence beyond the silent-peer limit
// fails, with a time-out.
TEST(WinHttpClientSlowPeer, ASilentPeerWhoseConnectionAnswersIsWaitedForUpToItsLimit) {
    qmsim::SimHttpServer sim;
    std::string bytes(3u << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 4096);
    sim.addFile("file", bytes);
    ASSERT_TRUE(sim.start());
    const std::string url = sim.baseUrl() + "/file";
    WinHttpClient client(std::wstring(url.begin(), url.end()));
    // The last two limits are 2 s, well below the 5 s pause set by the first fault.
    client.setTimeouts(0, 60000, 2000, 2000);
    // A ranged request, so a 206 and the bytes from offset 1000 on are expected.
    client.setExtraHeaders(L"Range: bytes=1000-\r\n");
    Sink sink;
    HttpStreamRequest down;
    down.writer = &Sink::write;
    down.writerUser = &sink;

    sim.setFault("file", {qmsim::FaultKind::Slow, 0, 5000, -1});
    ASSERT_TRUE(client.sendStreamRequest(L"GET", down)) << client.getLastError();
    EXPECT_EQ(client.getResponseStatusCode(), L"206");
    EXPECT_TRUE(sink.data == bytes.substr(1000));
    // A single request shows the long pause was waited out, not turned into a failure and retry.
    EXPECT_EQ(sim.requestCount("file"), 1);

    sim.clearRecords();
    sink.data.clear();
    // Silence is now capped at 3 s against a 120 s pause, so the request times out before any byte
    // is written.
    client.setSilentPeerLimit(3000);
    sim.setFault("file", {qmsim::FaultKind::Slow, 0, 120000, -1});
    EXPECT_FALSE(client.sendStreamRequest(L"GET", down));
    EXPECT_EQ(client.getLastError(), WINHTTP_CLIENT_ERROR_CURL_BASE + 28);  // operation timed out
    EXPECT_TRUE(sink.data.empty());
}

// Answers kept in memory (API calls) end within their total time and their
// body size, whatever the peer does; streamed transfers are bounded only by
// the stall rule.
TEST_F(WinHttpClientTest, InMemoryAnswersHaveABoundedTimeAndSize) {
    // Puts the saved defaults back when the test ends, pass or fail, so the changed limits do not
    // carry over into later tests.
    struct Restore {
        HttpLimits saved = GetDefaultHttpLimits();
        ~Restore() { SetDefaultHttpLimits(saved); }
    } restore;
    HttpLimits limits;  // the send and receive limits stay the 30 s of a real client
    // A whole in-memory request gets 1.5 s, and its body may hold 4000 bytes.
    limits.requestTotalMs = 1500;
    limits.bodyBytes = 4000;
    SetDefaultHttpLimits(limits);

    qmsim::RawListener silent(&qmsim::RawListener::holdUnread);
    ASSERT_GT(silent.port(), 0);
    const std::string silentUrl = "http://" + silent.address() + "/api/user/login";
    WinHttpClient client(std::wstring(silentUrl.begin(), silentUrl.end()));
    for (const wchar_t* verb : {L"GET", L"POST"}) {
        // Nothing comes back from this listener, so each verb ends in TIMED_OUT under the 1.5 s
        // total limit and not under the 30 s receive limit.
        EXPECT_FALSE(client.sendRequest(verb));
        EXPECT_EQ(client.getLastError(), WINHTTP_CLIENT_ERROR_TIMED_OUT);
        EXPECT_FALSE(client.wasStopped());
    }
    client.setUrl(server.url("/dribble"));  // one chunk, then silence
    EXPECT_FALSE(client.sendRequest(L"GET"));
    EXPECT_EQ(client.getLastError(), WINHTTP_CLIENT_ERROR_TIMED_OUT);
    // So does an API answer read as it arrives when it asks for it.
    {
        Sink dribbled;
        HttpStreamRequest bounded;
        bounded.writer = &Sink::write;
        bounded.writerUser = &dribbled;
        // boundTotal puts this streamed request under the total-time limit; the piece already
        // written stays with the writer.
        bounded.boundTotal = true;
        EXPECT_FALSE(client.sendStreamRequest(L"GET", bounded));
        EXPECT_EQ(client.getLastError(), WINHTTP_CLIENT_ERROR_TIMED_OUT);
        EXPECT_FALSE(dribbled.data.empty());
    }
    server.release();

    // 4001 is one byte over the limit. The chunked answer has no Content-Length, so its size is
    // caught while it is read.
    for (const char* path : {"/bytes/4001", "/bytes/100000?chunked=1"}) {
        client.setUrl(server.url(path));
        EXPECT_FALSE(client.sendRequest(L"GET")) << path;
        EXPECT_EQ(client.getLastError(), WINHTTP_CLIENT_ERROR_TOO_LARGE) << path;
    }
    // Exactly 4000 bytes is allowed, so the limit includes its bound.
    client.setUrl(server.url("/bytes/4000"));
    ASSERT_TRUE(client.sendRequest(L"GET"));
    EXPECT_EQ(client.getReceivedLength(), 4000u);

    // A body handed to a writer is a transfer: neither limit applies.
    client.setUrl(server.url("/bytes/100000"));
    Sink sink;
    HttpStreamRequest down;
    down.writer = &Sink::write;
    down.writerUser = &sink;
    ASSERT_TRUE(client.sendStreamRequest(L"GET", down));
    EXPECT_EQ(sink.data.size(), 100000u);
    // A client's own limits stand over the defaults.
    client.setBodyLimit(0);
    ASSERT_TRUE(client.sendRequest(L"GET"));
    EXPECT_EQ(client.getReceivedLength(), 100000u);
}

}  // namespace
