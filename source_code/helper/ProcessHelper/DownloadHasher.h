#pragma once
// A running MD5 kept on a thread of its own. The writer hands over copies of
// the bytes it wrote and goes on receiving; at most a few MiB wait in the
// queue, beyond that the writer waits for the hash to catch up.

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
    DownloadHasher();
    ~DownloadHasher();
    DownloadHasher(const DownloadHasher&) = delete;
    DownloadHasher& operator=(const DownloadHasher&) = delete;

    // Starts over with nothing hashed (bytes still queued are dropped).
    // False when the digest cannot be set up.
    bool reset();
    // Queues a copy of the bytes; waits while the queue is full.
    void feed(const char* data, std::size_t size);
    // 32 lower-case hex digits of everything fed since reset, once the
    // queue has drained; "" when hashing failed.
    std::string hexDigest();

    static constexpr std::size_t kQueueLimit = 8u << 20;  // bytes waiting at most

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> queue_;
    std::vector<std::vector<char>> spare_;  // buffers to reuse
    std::size_t queued_ = 0;                // bytes in queue_
    bool hashing_ = false;                  // the thread holds a buffer
    bool failed_ = false;
    bool stopping_ = false;
    EVP_MD_CTX* md5_ = nullptr;
    std::thread thread_;
};
