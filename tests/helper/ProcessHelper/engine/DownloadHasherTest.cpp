// The hashing thread of downloads: the digest covers exactly what was fed
// or handed over since the last reset, also when the queue was full or a
// block was being hashed at the reset.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "helper/ProcessHelper/DownloadHasher.h"
#include "quillmerecommon/CryptoHelpers.h"

namespace {

// A small queue: the same ways through as the real one, in little time.
constexpr std::size_t kLimit = 1u << 20;

std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 977) & 0xff);
    return s;
}

// Feeds `bytes` in pieces of `piece` bytes.
void feedAll(DownloadHasher& h, const std::string& bytes, std::size_t piece) {
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        h.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
}

// Runs `body` on a thread of its own, left behind only when it hangs, so
// that a hang fails instead of blocking the test program. Whatever `body`
// made (the hasher) is gone before the thread says it is done.
void runBounded(std::function<void()> body) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread worker([done, body = std::move(body)] {
        body();
        done->set_value();
    });
    if (finished.wait_for(std::chrono::seconds(120)) == std::future_status::ready) {
        worker.join();
    } else {
        worker.detach();
        ADD_FAILURE() << "the hasher hangs";
    }
}

TEST(DownloadHasher, DigestCoversWhatWasFedSinceTheLastReset) {
    runBounded([] {
        DownloadHasher h(kLimit);
        EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(""));
        // More than the queue holds, in blocks of several sizes.
        const std::string first = pattern(3 * kLimit, 1);
        feedAll(h, first, 16 * 1024);
        EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(first));
        // A reset while blocks are still queued or being hashed.
        feedAll(h, pattern(2 * kLimit, 2), 256 * 1024);
        EXPECT_TRUE(h.reset());
        const std::string second = pattern(kLimit + 12345, 3);
        feedAll(h, second, 4096);
        h.feed(second.data(), 0);  // an empty block changes nothing
        EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(second));
        // One block larger than the whole queue.
        const std::string big = pattern(kLimit * 2, 4);
        h.feed(big.data(), big.size());
        EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(second + big));
    });
}

TEST(DownloadHasher, HandedBlocksAreHashedAsTheyWereWhenHanded) {
    runBounded([] {
        DownloadHasher h(kLimit);
        // The writer fills whatever block it gets back at once: a block
        // still waiting in the queue must never come back.
        std::string all;
        DownloadHasher::Block block;
        const std::size_t piece = 64 * 1024;
        for (unsigned i = 0; i < 3 * kLimit / piece; ++i) {
            EXPECT_TRUE(block.empty());
            const std::string bytes = pattern(piece - i, i);
            block.assign(bytes.begin(), bytes.end());
            all += bytes;
            block = h.hand(std::move(block));
            // Copies and handed blocks keep their order.
            if (i % 7 == 0) {
                const std::string copied = pattern(100 + i, i + 1000);
                h.feed(copied.data(), copied.size());
                all += copied;
            }
        }
        EXPECT_TRUE(h.hand(DownloadHasher::Block()).empty());
        EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(all));
    });
}

}  // namespace
