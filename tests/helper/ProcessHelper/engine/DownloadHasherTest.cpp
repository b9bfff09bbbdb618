// The hashing thread of downloads: the digest covers exactly what was fed
// since the last reset, also when the queue was full or a block was being
// hashed at the reset.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "helper/ProcessHelper/DownloadHasher.h"
#include "quillmerecommon/CryptoHelpers.h"

namespace {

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

TEST(DownloadHasher, DigestCoversWhatWasFedSinceTheLastReset) {
    // Runs on a thread of its own, left behind only when it hangs, so that a
    // hang fails instead of blocking the test program. The hasher is gone
    // before the thread says it is done.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread worker([done] {
        {
            DownloadHasher h;
            EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(""));
            // More than the queue holds, in blocks of several sizes.
            const std::string first = pattern(3 * DownloadHasher::kQueueLimit, 1);
            feedAll(h, first, 256 * 1024);
            EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(first));
            // A reset while blocks are still queued or being hashed.
            feedAll(h, pattern(2 * DownloadHasher::kQueueLimit, 2), 1 << 20);
            EXPECT_TRUE(h.reset());
            const std::string second = pattern(DownloadHasher::kQueueLimit + 12345, 3);
            feedAll(h, second, 16 * 1024);
            h.feed(second.data(), 0);  // an empty block changes nothing
            EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(second));
            // One block larger than the whole queue.
            const std::string big = pattern(DownloadHasher::kQueueLimit * 2, 4);
            h.feed(big.data(), big.size());
            EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(second + big));
        }
        done->set_value();
    });
    if (finished.wait_for(std::chrono::seconds(120)) == std::future_status::ready) {
        worker.join();
    } else {
        worker.detach();
        ADD_FAILURE() << "the hasher hangs";
    }
}

}  // namespace
