#pragma once
// A running MD5 of a file being written, kept on a thread of its own. The
// writer only says how far the file now reaches; the thread reads what was
// added (from the page cache, a small block at a time that stays in the
// processor's cache) and hashes it while the next bytes arrive. The writer
// copies no byte for the hash: the file itself is the queue, so the memory
// taken is one block however far the hash lags. The writer waits only when
// the hash lags by more than a bound, so that the bytes still to hash stay
// in the page cache, and then until the lag is back to half the bound: the
// two threads hand over once per half bound, not once per block.
//
// The bound is the buffer between two paces that both swing: the writer's
// (the receiving thread took from 1.0 to 2.7 s of processor time per GiB
// on the same machine from one run to the next) and the hash's. With a
// small bound the writer is held while the hash is behind, and the hash
// then idles when the writer slows down: both happened within one download
// at 64 MiB. The lag is file pages, not memory of the process.

#include <openssl/evp.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DownloadHasher {
public:
    // Follows the file open at `fd` (readable; it stays open as long as the
    // hasher lives). `block`: bytes read and hashed at a time; `lagLimit`:
    // bytes the writer may run ahead of the hash.
    explicit DownloadHasher(int fd, std::size_t block = kBlock, std::int64_t lagLimit = kLagLimit);
    ~DownloadHasher();
    DownloadHasher(const DownloadHasher&) = delete;
    DownloadHasher& operator=(const DownloadHasher&) = delete;

    // Starts over with the file's first `length` bytes, hashed from its
    // first byte; false when the digest cannot be set up.
    bool reset(std::int64_t length);
    // The file now holds `end` bytes, those before it written for good.
    // When the hash lags by more than the bound, waits until it lags by no
    // more than half of it.
    void extend(std::int64_t end);
    // Stops reading (before the file is cut back): nothing is read again
    // until the next reset, and the digest is "" until then.
    void stop();
    // 32 lower-case hex digits of the file's bytes up to the last extent,
    // once they are hashed; "" when a read or the hashing failed, or after
    // stop.
    std::string hexDigest();

    static constexpr std::size_t kBlock = 256u << 10;
    static constexpr std::int64_t kLagLimit = 256ll << 20;

private:
    void run();
    bool due() const;  // with the lock: a block (or, when asked, the rest) to hash

    const int fd_;
    const std::size_t blockSize_;
    const std::int64_t lagLimit_;
    // The lag a waiting writer goes on at: half the bound, and never below
    // a block, which the thread always hashes.
    const std::int64_t resumeLag_;
    std::mutex mutex_;
    std::condition_variable work_;     // to the thread
    std::condition_variable progress_; // from it
    std::condition_variable room_;     // from it to a writer waiting in extend
    std::int64_t end_ = 0;     // bytes the file holds, to be hashed
    std::int64_t hashed_ = 0;  // bytes hashed
    int draining_ = 0;         // callers waiting for the digest
    bool reading_ = false;     // the thread works on a block outside the lock
    bool writerWaiting_ = false;
    bool active_ = false;      // between reset and stop
    bool failed_ = false;
    bool stopping_ = false;
    EVP_MD_CTX* md5_ = nullptr;
    std::vector<char> block_;
    std::thread thread_;
};
