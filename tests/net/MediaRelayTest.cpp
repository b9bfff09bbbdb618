// The media relay between the player's library and a device: it serves the
// upstream's bytes (ranges too) under an address of its own, resolves
// redirects itself and refuses one that leaves http(s), takes a stream cut
// off in the middle up again, and tells an unreachable host from a refusal.
// The upstream is the simulator's server; the reader is the client's HTTP
// class, as the library would read.
#include "net/MediaRelay.h"
#include "net/WinHttpClient.h"
#include "peers/DeadPort.h"
#include "peers/SimHttp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string content(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return bytes;
}

TEST(MediaRelayRedirectTest, OnlyWebAddressesAreFollowed)
{
    const std::string base = "http://127.0.0.1:4000/downloadFile?access_token=T&file_id=1";
    struct Case {
        const char* location;
        const char* resolved;  // "" refused
    };
    const Case cases[] = {
        {"/files/a.wav", "http://127.0.0.1:4000/files/a.wav"},
        {"b.wav?x=1", "http://127.0.0.1:4000/b.wav?x=1"},
        {"//localhost:5000/c.wav", "http://localhost:5000/c.wav"},
        {"https://cdn.example.com/d.wav", "https://cdn.example.com/d.wav"},
        {"HTTP://Example.com/e.wav", "http://Example.com/e.wav"},
        {"file:///home/user/secret.wav", ""},
        {"FILE:///etc/passwd", ""},
        {"v4l2:///dev/video0", ""},
        {"smb://host/share/f.wav", ""},
        {"ftp://127.0.0.1:21/g.wav", ""},
        {"rtsp://127.0.0.1/h", ""},
        {"screen://", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
        {"/with space.wav", ""},
        {"/line\r\nX-Injected: 1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(MediaRelay::resolveRedirect(base, c.location), c.resolved);
    }
}

class MediaRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(upstream.start());
        upstream.addFile("files/a.bin", qmsim::SimBytes(bytes));
        upstream.addFile("files/b.bin", qmsim::SimBytes(std::string("the other host's bytes")));
    }
    void TearDown() override
    {
        relay.stop();
        upstream.stop();
    }
    struct Read {
        bool ok = false;
        long status = 0;
        std::string body;
        std::string headers;
    };
    // Read as the library reads: streamed, never asked again once bytes
    // came.
    static Read get(const std::string& url, const std::string& range = std::string())
    {
        WinHttpClient client(wide(url));
        if (!range.empty()) client.setExtraHeaders(wide("Range: " + range + "\r\n"));
        Read r;
        HttpStreamRequest stream;
        stream.writer = [](void* user, const char* data, size_t size) {
            static_cast<std::string*>(user)->append(data, size);
            return true;
        };
        stream.writerUser = &r.body;
        r.ok = client.sendStreamRequest(L"GET", stream);
        r.status = std::wcstol(client.getResponseStatusCode().c_str(), nullptr, 10);
        const std::wstring h = client.getResponseHeader();
        r.headers.assign(h.begin(), h.end());
        return r;
    }
    std::string fileUrl(const std::string& name) const { return upstream.baseUrl() + "/files/" + name; }
    void redirect(const std::string& endpoint, const std::string& location, int remaining = -1)
    {
        qmsim::FaultSwitch f;
        f.kind = qmsim::FaultKind::Redirect;
        f.location = location;
        f.remaining = remaining;
        upstream.setFault(endpoint, f);
    }

    const std::string bytes = content(300 * 1024);
    qmsim::SimHttpServer upstream;
    MediaRelay relay;
};

TEST_F(MediaRelayTest, ServesTheStreamAndItsRangesUnderAnAddressOfItsOwn)
{
    const std::string local = relay.open(fileUrl("a.bin") + "?access_token=SECRET-TOKEN");
    ASSERT_EQ(local.rfind("http://127.0.0.1:", 0), 0u) << local;
    EXPECT_EQ(local.find("SECRET-TOKEN"), std::string::npos);
    // Not the device's address: its own port (the random id after it may
    // hold any digits).
    EXPECT_EQ(local.find(":" + std::to_string(upstream.port()) + "/"), std::string::npos) << local;

    Read whole = get(local);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == bytes);
    Read tail = get(local, "bytes=1000-");
    ASSERT_TRUE(tail.ok);
    EXPECT_EQ(tail.status, 206);
    EXPECT_NE(tail.headers.find("Content-Range: bytes 1000-"), std::string::npos) << tail.headers;
    EXPECT_TRUE(tail.body == bytes.substr(1000));
    Read slice = get(local, "bytes=10-19");
    EXPECT_EQ(slice.status, 206);
    EXPECT_EQ(slice.body, bytes.substr(10, 10));
    // The upstream saw the range asked for, never the relay's address.
    const auto records = upstream.records("files/a.bin");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].headers.at("range"), "bytes=1000-");
    EXPECT_EQ(relay.failure(local), MediaRelay::Failure::None);

    // Someone without the stream's id gets nothing.
    EXPECT_EQ(get(local.substr(0, local.rfind('/') + 1) + "0123456789abcdef0123456789abcdef").status, 404);
    relay.close(local);
    EXPECT_EQ(get(local).status, 404);
}

TEST_F(MediaRelayTest, RedirectsAreFollowedOnlyWithinTheWeb)
{
    struct Case {
        const char* what;
        std::string location;
        long status;
        MediaRelay::Failure failure;
        std::string body;
    };
    const Case cases[] = {
        {"relative", "/files/b.bin", 200, MediaRelay::Failure::None, "the other host's bytes"},
        {"another host", "http://localhost:" + std::to_string(upstream.port()) + "/files/b.bin", 200,
         MediaRelay::Failure::None, "the other host's bytes"},
        {"a local file", "file:///etc/passwd", 502, MediaRelay::Failure::Refused, ""},
        {"another scheme", "smb://127.0.0.1/share/x", 502, MediaRelay::Failure::Refused, ""},
        {"without end", "/files/a.bin", 502, MediaRelay::Failure::Refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        upstream.clearFaults();
        redirect("files/a.bin", c.location);
        const std::string local = relay.open(fileUrl("a.bin"));
        Read r = get(local);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(relay.failure(local), c.failure);
    }
}

TEST_F(MediaRelayTest, AStreamCutOffIsTakenUpAgainWhereItBroke)
{
    qmsim::FaultSwitch cut;
    cut.kind = qmsim::FaultKind::Truncate;
    cut.remaining = 1;
    upstream.setFault("files/a.bin", cut);
    const std::string local = relay.open(fileUrl("a.bin"));
    Read r = get(local);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == bytes) << r.body.size();
    const auto records = upstream.records("files/a.bin");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].headers.count("range"), 0u);
    EXPECT_EQ(records[1].headers.at("range"), "bytes=" + std::to_string(bytes.size() / 2) + "-");
    EXPECT_EQ(relay.failure(local), MediaRelay::Failure::None);
}

TEST_F(MediaRelayTest, AnUnreachableHostIsToldFromARefusal)
{
    // Nothing listens there.
    const std::string dead = relay.open("http://127.0.0.1:" + std::to_string(qmsim::deadPort()) + "/x");
    EXPECT_EQ(get(dead).status, 502);
    EXPECT_EQ(relay.failure(dead), MediaRelay::Failure::Unreachable);

    // The device answers an error.
    const std::string missing = relay.open(fileUrl("none.bin"));
    EXPECT_EQ(get(missing).status, 404);
    EXPECT_EQ(relay.failure(missing), MediaRelay::Failure::Rejected);

    // Not a web address at all.
    const std::string local = relay.open("file:///etc/passwd");
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(get(local).status, 502);
    EXPECT_EQ(relay.failure(local), MediaRelay::Failure::Refused);

    // Cut off, then gone: what came is kept, the rest never comes.
    qmsim::FaultSwitch cut;
    cut.kind = qmsim::FaultKind::Truncate;
    cut.remaining = 1;
    upstream.setFault("files/a.bin", cut);
    qmsim::FaultSwitch gone;
    gone.kind = qmsim::FaultKind::Drop;
    upstream.setFault("*", gone);
    const std::string stream = relay.open(fileUrl("a.bin"));
    Read r = get(stream);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body.size(), bytes.size() / 2);
    EXPECT_TRUE(r.body == bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(relay.failure(stream), MediaRelay::Failure::Unreachable);
}

}  // namespace
