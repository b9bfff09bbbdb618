// The media relay between the player's library and a device: it serves the
// upstream's bytes (ranges too) under an address of its own, resolves
// redirects itself and refuses one that leaves http(s), passes media only
// (never a playlist or a manifest), takes a stream cut off in the middle up
// again, and tells an unreachable host from a refusal.
// The upstream is the simulator's server; the reader is the client's HTTP
// class, as the library would read.
#include "net/MediaBodySupport.h"
#include "net/MediaRelay.h"
#include "net/WinHttpClient.h"
#include "peers/DeadPort.h"
#include "peers/SimHttp.h"

#include "support/PollUntil.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A plain connection to 127.0.0.1:port; -1 when it cannot be made.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

void sendText(int fd, const std::string& text)
{
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Waits until the other end closed the connection without a byte.
bool closedByPeer(int fd)
{
    return qmtest::pollUntil(
        [fd] {
            char c;
            const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
            return n == 0 || (n < 0 && errno == ECONNRESET);
        },
        std::chrono::seconds(30), std::chrono::milliseconds(5));
}

// Media bytes (a WAV's signature first) that differ at every offset.
std::string content(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    bytes.replace(0, 12, mediabody::raw("RIFF\x00\x00\x00\x00WAVE", 12));
    return bytes;
}

const std::string kOtherBytes = mediabody::raw("RIFF\x00\x00\x00\x00WAVE", 12) + "the other host's bytes";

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
        upstream.addFile("files/b.bin", qmsim::SimBytes(kOtherBytes));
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
    // The first answer of a.bin breaks off half way; the next `remaining`
    // answers (-1: all) are answered as `then` says.
    void cutOnceThen(qmsim::FaultKind then, int remaining = -1)
    {
        qmsim::FaultSwitch cut;
        cut.kind = qmsim::FaultKind::Truncate;
        cut.remaining = 1;
        upstream.setFault("files/a.bin", cut);
        qmsim::FaultSwitch later;
        later.kind = then;
        later.remaining = remaining;
        upstream.setFault("*", later);
    }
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
        {"relative", "/files/b.bin", 200, MediaRelay::Failure::None, kOtherBytes},
        {"another host", "http://localhost:" + std::to_string(upstream.port()) + "/files/b.bin", 200,
         MediaRelay::Failure::None, kOtherBytes},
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

// A playlist or a manifest names other addresses, which the library would
// fetch by itself: whatever type or name it comes under, only media goes
// through, and a refusal is the stream's failure.
TEST_F(MediaRelayTest, OnlyMediaReachesTheLibrary)
{
    using mediabody::id3;
    const std::string host = "127.0.0.1:9";
    const std::string wav = content(4000);
    const std::string tagged = id3(300 * 1024) + mediabody::mp3Frames();
    struct Case {
        std::string what;
        std::string body;
        std::string type;
        bool passes;
    };
    std::vector<Case> cases = {
        {"wav", wav, "application/octet-stream", true},
        {"wav, typed", wav, "audio/x-wav", true},
        {"mp3 behind a large cover", tagged, "audio/mpeg", true},
        {"hls, typed", mediabody::hls(host), "application/vnd.apple.mpegurl", false},
        {"media typed as hls", wav, "application/x-mpegURL", false},
        {"media typed as a page", wav, "text/html; charset=utf-8", false},
        {"a gzip'd playlist", mediabody::raw("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10) + std::string(500, 'x'),
         "audio/mpeg", false},
        {"a playlist behind a tag", id3(64) + mediabody::hls(host), "audio/mpeg", false},
    };
    for (const auto& [name, body] : mediabody::playlists(host)) {
        cases.push_back({name, body, "application/octet-stream", false});
        cases.push_back({name + ", as music", body, "audio/mpeg", false});
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "files/case" + std::to_string(++n);
        upstream.addFile(path, qmsim::SimBytes(c.body), c.type);
        const std::string local = relay.open(upstream.baseUrl() + "/" + path);
        Read r = get(local);
        if (c.passes) {
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.status, 200);
            EXPECT_TRUE(r.body == c.body) << r.body.size();
            EXPECT_EQ(relay.failure(local), MediaRelay::Failure::None);
        } else {
            EXPECT_EQ(r.status, 502);
            EXPECT_TRUE(r.body.empty()) << r.body.substr(0, 100);
            EXPECT_EQ(relay.failure(local), MediaRelay::Failure::NotMedia);
        }
    }
    // The library is told a media type, or none.
    upstream.addFile("files/typed", qmsim::SimBytes(wav), "audio/x-wav; charset=binary");
    EXPECT_NE(get(relay.open(fileUrl("typed"))).headers.find("Content-Type: audio/x-wav\r\n"), std::string::npos);
    EXPECT_NE(get(relay.open(fileUrl("case1"))).headers.find("Content-Type: application/octet-stream\r\n"),
              std::string::npos);

    // A tag too large to hold goes to the library as it comes; what follows
    // it is judged all the same, and a playlist there never goes.
    upstream.addFile("files/behind", qmsim::SimBytes(id3(300 * 1024) + mediabody::hls(host)), "audio/mpeg");
    const std::string behind = relay.open(fileUrl("behind"));
    Read r = get(behind);
    EXPECT_FALSE(r.ok);
    EXPECT_LE(r.body.size(), 10u + 300 * 1024);
    EXPECT_EQ(r.body.find("#EXTM3U"), std::string::npos);
    EXPECT_EQ(relay.failure(behind), MediaRelay::Failure::NotMedia);
}

// The library picks its reader at the first byte; a later part asked for
// (a seek) is refused when it begins like a playlist.
TEST_F(MediaRelayTest, ASeekThatLandsOnAPlaylistIsRefused)
{
    std::string body = content(64 * 1024);
    body.replace(32 * 1024, 200, mediabody::hls("127.0.0.1:9").substr(0, 200));
    upstream.addFile("files/mixed", qmsim::SimBytes(body));
    const std::string local = relay.open(fileUrl("mixed"));
    Read head = get(local, "bytes=0-99");
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.body, body.substr(0, 100));
    Read tail = get(local, "bytes=1000-");
    EXPECT_EQ(tail.status, 206);
    EXPECT_TRUE(tail.body == body.substr(1000));
    EXPECT_EQ(relay.failure(local), MediaRelay::Failure::None);
    Read list = get(local, "bytes=" + std::to_string(32 * 1024) + "-");
    EXPECT_EQ(list.status, 502);
    EXPECT_TRUE(list.body.empty());
    EXPECT_EQ(relay.failure(local), MediaRelay::Failure::NotMedia);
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
    cutOnceThen(qmsim::FaultKind::Drop);
    const std::string stream = relay.open(fileUrl("a.bin"));
    Read r = get(stream);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body.size(), bytes.size() / 2);
    EXPECT_TRUE(r.body == bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(relay.failure(stream), MediaRelay::Failure::Unreachable);
}

// Any local process may connect to the relay. Connections that never send a
// request (or never finish one) neither hold up nor crowd out the player's
// own: its request is answered while a hundred wait, and they are closed
// once their time for a head is up.
TEST_F(MediaRelayTest, IdleConnectionsNeitherBlockNorCrowdOutThePlayer)
{
    const std::string local = relay.open(fileUrl("a.bin"));
    ASSERT_FALSE(local.empty());
    const int port = std::stoi(local.substr(std::strlen("http://127.0.0.1:")));
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i) {
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        // Some send nothing, some the start of a head that never ends.
        if (i % 2) sendText(fd, "GET /media/" + local.substr(local.rfind('/') + 1));
        idle.push_back(fd);
    }
    Read r = get(local);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == bytes) << r.body.size();
    // A head naming no stream is answered at once, whatever waits.
    EXPECT_EQ(get(local.substr(0, local.rfind('/') + 1) + "0123456789abcdef0123456789abcdef").status, 404);
    for (int fd : idle) ::close(fd);
}

TEST_F(MediaRelayTest, AConnectionThatNamesNoStreamInTimeIsClosed)
{
    MediaRelay::Timing timing;
    timing.headLimit = std::chrono::milliseconds(100);
    MediaRelay quick(timing);
    const std::string local = quick.open(fileUrl("a.bin"));
    const int port = std::stoi(local.substr(std::strlen("http://127.0.0.1:")));
    const int silent = connectTo(port);
    const int slow = connectTo(port);
    ASSERT_GE(silent, 0);
    ASSERT_GE(slow, 0);
    sendText(slow, "GET " + local.substr(local.find("/media/")) + " HTTP/1.1\r\nHost: x\r\n");
    EXPECT_TRUE(closedByPeer(silent));
    EXPECT_TRUE(closedByPeer(slow));
    ::close(silent);
    ::close(slow);
    // The relay goes on serving.
    Read r = get(local);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == bytes);
}

// A device that cuts every answer taken up again after one byte: the relay
// asks again after a wait that doubles each time, and gives the stream up
// after a few such breaks in a row (the player then names the device as
// unreachable).
TEST_F(MediaRelayTest, AnAnswerThatKeepsBreakingIsAskedForEverMoreSlowlyThenGivenUp)
{
    MediaRelay::Timing timing;
    timing.firstResumeWait = std::chrono::milliseconds(20);
    timing.maxResumes = 5;
    MediaRelay patient(timing);
    cutOnceThen(qmsim::FaultKind::FirstByteOnly, 50);
    const std::string local = patient.open(fileUrl("a.bin"));
    const auto began = std::chrono::steady_clock::now();
    Read r = get(local);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_FALSE(r.ok);
    // What came is the stream's start, whole.
    EXPECT_EQ(r.body.size(), bytes.size() / 2 + 5);
    EXPECT_EQ(r.body.compare(0, r.body.size(), bytes, 0, r.body.size()), 0);
    EXPECT_EQ(upstream.records("files/a.bin").size(), 6u);
    EXPECT_EQ(patient.failure(local), MediaRelay::Failure::Unreachable);
    // 20 + 40 + 80 + 160 + 320 ms waited between the requests.
    EXPECT_GE(took, std::chrono::milliseconds(620));
    // Given up: the library asking again gets no more requests sent.
    EXPECT_EQ(get(local).status, 502);
    EXPECT_EQ(upstream.records("files/a.bin").size(), 6u);
}

}  // namespace
