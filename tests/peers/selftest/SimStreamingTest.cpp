// Large content in the simulator: kept on disk, served and received in
// pieces, byte for byte.
#include <gtest/gtest.h>
#include <httplib.h>

#include <random>
#include <string>

#include "peers/SimBytes.h"
#include "peers/SimCrypto.h"
#include "peers/SimWorld.h"

namespace {

// Fills the string from a Mersenne Twister seeded with `seed`, so the same size and seed always
// give the same bytes, and another seed gives different content of the same length.
std::string randomBytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::mt19937 rng(seed);
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// A spool fed in uneven pieces, so that the move to disk falls inside one.
qmsim::SimBytes spooled(const std::string& bytes) {
    qmsim::SimSpool spool;
    // Each piece is three times the last plus seven: 1, 10, 37, 118, ... bytes at offsets 0, 1,
    // 11, 48, ... The last piece is cut by `std::min` to what remains.
    for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 7) {
        EXPECT_TRUE(spool.append(bytes.data() + at, std::min(piece, bytes.size() - at)));
    }
    EXPECT_EQ(spool.size(), bytes.size());
    return spool.finish();
}

}  // namespace

TEST(SimBytesTest, SpooledContentIsExactOnDiskAndInMemory) {
    for (size_t size : {size_t(0), size_t(1000), size_t(9u << 20) + 13}) {
        const std::string bytes = randomBytes(size, 7);
        const qmsim::SimBytes got = spooled(bytes);
        EXPECT_EQ(got.memory() == nullptr, size > (4u << 20)) << size;  // large content lives on disk
        EXPECT_TRUE(got == bytes) << size;
        EXPECT_TRUE(got == qmsim::SimBytes(bytes)) << size;
        EXPECT_EQ(got.md5(), qmsim::md5Hex(bytes)) << size;
        EXPECT_EQ(got.str(), bytes) << size;
        // Below 100 bytes the slice of 50 at `size / 2` would run past the end, so small sizes
        // skip the slice checks.
        if (size < 100) continue;
        const qmsim::SimBytes middle = got.slice(size / 2, 50);
        EXPECT_EQ(middle.str(), bytes.substr(size / 2, 50));
        EXPECT_EQ(middle.md5(), qmsim::md5Hex(bytes.substr(size / 2, 50)));
        // A slice starting 3 bytes before the end and asking for 100 gives back just those last 3
        // bytes.
        EXPECT_EQ(got.slice(size - 3, 100).str(), bytes.substr(size - 3));  // clamped to the end
        EXPECT_TRUE(got.slice(size + 5, 10).empty());
        // Same length but another seed: this only passes if equality compares contents, not just
        // sizes.
        EXPECT_FALSE(got == randomBytes(size, 8));
    }
}

TEST(SimBytesTest, LargeDownloadsAreServedByRangeFromDisk) {
    // The size is odd, so the truncation check below expects the floor of half of it.
    const std::string bytes = randomBytes((9u << 20) + 5, 3);
    qmsim::SimHttpServer server;
    server.addFile("big.bin", spooled(bytes));
    ASSERT_TRUE(server.start());
    httplib::Client c("127.0.0.1", server.port());
    // A longer read timeout gives whole-file answers of more than 9 MiB time to arrive.
    c.set_read_timeout(60, 0);
    const std::string size = std::to_string(bytes.size());
    struct Case {
        std::string range;
        int status;
        size_t from, length;
    } cases[] = {
        {"", 200, 0, bytes.size()},
        {"bytes=0-", 206, 0, bytes.size()},
        {"bytes=5000000-5000009", 206, 5000000, 10},
        {"bytes=" + std::to_string(bytes.size() - 1) + "-", 206, bytes.size() - 1, 1},
        {"bytes=100-999999999", 206, 100, bytes.size() - 100},  // a last byte past the end is clamped
        {"bytes=" + size + "-", 416, 0, 0},
    };
    for (const auto& k : cases) {
        httplib::Headers headers;
        if (!k.range.empty()) headers.emplace("Range", k.range);
        auto res = c.Get("/big.bin", headers);
        ASSERT_TRUE(res) << k.range;
        EXPECT_EQ(res->status, k.status) << k.range;
        if (k.status == 416) continue;
        EXPECT_TRUE(res->body == bytes.substr(k.from, k.length)) << k.range;
        if (k.status == 206) {
            // The end of the range is inclusive: 10 bytes from 5000000 give "bytes
            // 5000000-5000009/SIZE".
            EXPECT_EQ(res->get_header_value("Content-Range"),
                      "bytes " + std::to_string(k.from) + "-" + std::to_string(k.from + k.length - 1) + "/" + size);
        }
    }
    // A truncated answer declares the whole size and stops halfway.
    server.setFault("big.bin", {qmsim::FaultKind::Truncate, 0, 0, 1});
    std::string received;
    // The body goes through a callback so the bytes that arrived before the connection ended can
    // still be checked.
    auto res = c.Get("/big.bin", [&](const char* data, size_t n) {
        received.append(data, n);
        return true;
    });
    // The server declared the full length and then stopped, so the client reports a failed
    // request.
    EXPECT_FALSE(res);
    EXPECT_EQ(received.size(), bytes.size() / 2);
    EXPECT_TRUE(received == bytes.substr(0, bytes.size() / 2));
}

TEST(SimBytesTest, LargeUploadPartsArriveWholeOnDisk) {
    qmsim::SimWorld world;
    ASSERT_TRUE(world.start());
    struct Seen {
        std::string filename, md5, other;
        size_t size = 0;
        bool onDisk = false;
    } seen;
    // The handler writes into `seen` by reference, and the test checks it after the request
    // returns.
    world.hardware.addDeviceEndpoint("bigUpload", [&seen](qmsim::SimRequest& rq, qmsim::SimReply& rp) {
        const qmsim::SimFormPart& part = rq.parts.at("files");
        seen = {part.filename, part.content.md5(), rq.parts.at("note").content, part.content.size(),
                part.content.memory() == nullptr};
        rp.json["code"] = 0;
    }, true);
    const std::string bytes = randomBytes(6u << 20, 11);
    httplib::Client c("127.0.0.1", world.hardware.port());
    c.set_write_timeout(60, 0);
    c.set_read_timeout(60, 0);
    // A small text part comes before the 6 MiB file part, so the test also checks that the two
    // parts are kept apart when the large one is split out.
    auto res = c.Post("/bigUpload", httplib::MultipartFormDataItems{
                                        {"note", "small part", "", "text/plain"},
                                        {"files", bytes, "file_name", "application/octet-stream"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(seen.filename, "file_name");
    EXPECT_EQ(seen.size, bytes.size());
    EXPECT_EQ(seen.md5, qmsim::md5Hex(bytes));
    // The 6 MiB part is expected to arrive with no memory buffer, that is, kept on disk.
    EXPECT_TRUE(seen.onDisk);
    EXPECT_EQ(seen.other, "small part");
}
