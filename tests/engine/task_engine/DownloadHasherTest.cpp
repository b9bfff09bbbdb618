// The hashing thread of downloads: the digest covers exactly the bytes the
// file holds up to the last extent it was told of, also when the writer ran
// ahead as far as the bound lets it, after a reset in the middle of the
// work, and never describes a file that turned out shorter than told.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "engine/DownloadHasher.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "support/PollUntil.h"
#include "support/ThreadNames.h"

namespace {

// Small blocks and a small bound: the same ways through as the real ones,
// in little time.
constexpr std::size_t kBlock = 16u << 10;
constexpr std::int64_t kLag = 64 << 10;

std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 977) & 0xff);
    return s;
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

// An unnamed file, as the download's descriptor is used: appended to and
// read back at once.
class HashedFile {
public:
    HashedFile() {
        char tmpl[] = "/tmp/qm_dlhash_XXXXXX";
        fd_ = ::mkstemp(tmpl);
        if (fd_ >= 0) ::unlink(tmpl);
    }
    ~HashedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    std::int64_t size() const { return static_cast<std::int64_t>(::lseek(fd_, 0, SEEK_END)); }
    // Appends `bytes` in pieces of `piece`, telling `h` after each.
    bool append(const std::string& bytes, std::size_t piece, DownloadHasher* h) {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            if (::pwrite(fd_, bytes.data() + at, n, size()) != static_cast<ssize_t>(n)) return false;
            if (h) h->extend(size());
        }
        return true;
    }

private:
    int fd_ = -1;
};

TEST(DownloadHasher, DigestCoversTheFileUpToItsLastExtent) {
    runBounded([] {
        struct Case {
            const char* name;
            std::size_t piece;
            std::size_t bytes;
            std::int64_t lag = kLag;
        };
        for (const Case& c : {Case{"pieces smaller than a block, far past the bound", 4099, 40 * kBlock + 11},
                              Case{"pieces larger than the bound", 3 * kLag + 5, 10 * kLag},
                              Case{"a bound below a block", 5000, 20 * kBlock + 3, kBlock / 3},
                              Case{"less than a block in all", 100, kBlock - 1}, Case{"nothing", 1, 0}}) {
            SCOPED_TRACE(c.name);
            HashedFile file;
            ASSERT_GE(file.fd(), 0);
            DownloadHasher h(file.fd(), kBlock, c.lag);
            // Its thread shows what it does in a profile.
            EXPECT_TRUE(qmtest::pollUntil([] { return qmtest::threadNamed("download-md5"); }));
            ASSERT_TRUE(h.reset(0));
            const std::string bytes = pattern(c.bytes, 1);
            ASSERT_TRUE(file.append(bytes, c.piece, &h));
            EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(bytes));
            // Asked again, and after more bytes: the running hash goes on.
            EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(bytes));
            ASSERT_TRUE(file.append("tail", 4, &h));
            EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(bytes + "tail"));
        }
    });
}

TEST(DownloadHasher, AResetHashesWhatTheFileHoldsFromItsFirstByte) {
    runBounded([] {
        HashedFile file;
        ASSERT_GE(file.fd(), 0);
        DownloadHasher h(file.fd(), kBlock, kLag);
        // An earlier attempt left bytes; a reset in the middle of hashing
        // them starts over with what the file holds then.
        const std::string earlier = pattern(5 * kLag + 3, 2);
        ASSERT_TRUE(file.append(earlier, 8192, nullptr));
        ASSERT_TRUE(h.reset(file.size() / 2));
        ASSERT_TRUE(h.reset(file.size()));
        const std::string later = pattern(3 * kLag, 3);
        ASSERT_TRUE(file.append(later, 65536, &h));
        EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(earlier + later));
    });
}

TEST(DownloadHasher, AStoppedHashOrAFileShorterThanToldGivesNoDigest) {
    runBounded([] {
        HashedFile file;
        ASSERT_GE(file.fd(), 0);
        DownloadHasher h(file.fd(), kBlock, kLag);
        ASSERT_TRUE(h.reset(0));
        ASSERT_TRUE(file.append(pattern(3 * kBlock, 4), kBlock, &h));
        // Told of bytes the file does not hold (cut back by someone else).
        h.extend(file.size() + 10);
        EXPECT_EQ(h.hexDigest(), "");
        // Stopped before a cut, then started over with what is left.
        ASSERT_TRUE(h.reset(file.size()));
        h.stop();
        EXPECT_EQ(h.hexDigest(), "");
        ASSERT_EQ(::ftruncate(file.fd(), kBlock + 1), 0);
        ASSERT_TRUE(h.reset(file.size()));
        EXPECT_EQ(h.hexDigest(), GetStringMd5Narrow(pattern(3 * kBlock, 4).substr(0, kBlock + 1)));
    });
}

}  // namespace
