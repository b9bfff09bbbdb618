#pragma once
// A running MD5 kept on a thread of its own. The writer hands over the
// blocks it wrote (owned buffers, no copy) and goes on receiving with a
// spare block; only when a few tens of MiB wait in the queue does the writer
// wait for the hash to catch up.

#include <openssl/evp.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DownloadHasher {
public:
    using Block = std::vector<char>;

    // At most `queueLimit` bytes wait to be hashed.
    explicit DownloadHasher(std::size_t queueLimit = kQueueLimit);
    ~DownloadHasher();
    DownloadHasher(const DownloadHasher&) = delete;
    DownloadHasher& operator=(const DownloadHasher&) = delete;

    // Starts over with nothing hashed (bytes still queued are dropped).
    // False when the digest cannot be set up.
    bool reset();
    // Takes the block over and gives back an empty one to fill next (a block
    // already hashed, its capacity kept, when there is one); waits while the
    // queue is full.
    Block hand(Block&& block);
    // Queues a copy of the bytes; waits while the queue is full.
    void feed(const char* data, std::size_t size);
    // 32 lower-case hex digits of everything fed since reset, once the
    // queue has drained; "" when hashing failed.
    std::string hexDigest();

    static constexpr std::size_t kQueueLimit = 32u << 20;

private:
    void run();
    void waitForRoom(std::unique_lock<std::mutex>& lock, std::size_t size);
    void queueLocked(Block&& block);
    Block spareLocked();

    const std::size_t queueLimit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> queue_;
    std::vector<Block> spare_;  // hashed blocks to fill again
    std::size_t spareBytes_ = 0;  // their capacity
    std::size_t queued_ = 0;    // bytes in queue_
    bool hashing_ = false;      // the thread holds a block
    bool failed_ = false;
    bool stopping_ = false;
    EVP_MD_CTX* md5_ = nullptr;
    std::thread thread_;
};
