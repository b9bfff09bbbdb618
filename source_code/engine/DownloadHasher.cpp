// Running MD5 of a growing file, read back on a hashing thread.

#include "engine/DownloadHasher.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "quillmerecommon/CryptoHelpers.h"
#include "platform/win/WinThread.h"

// The lag at which a waiting writer resumes is half the bound, but never less than one block: with
// the defaults that is 128 MiB, and with a 256 KiB bound and 256 KiB blocks it is 256 KiB, not
// 128. The thread starts in the body, so every member it uses, md5_ included, is already set.
DownloadHasher::DownloadHasher(int fd, std::size_t block, std::int64_t lagLimit)
    : fd_(fd), blockSize_(std::max<std::size_t>(block, 1)), lagLimit_(lagLimit),
      resumeLag_(std::max<std::int64_t>(lagLimit / 2, static_cast<std::int64_t>(blockSize_))),
      md5_(EVP_MD_CTX_new()) {
    thread_ = std::thread([this] {
        NameThisThread("download-md5");
        run();
    });
}

// Both condition variables are woken so that the thread and any writer blocked in extend see
// stopping_. The join comes before md5_ is freed because the thread may be hashing into it.
DownloadHasher::~DownloadHasher() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    room_.notify_all();
    thread_.join();
    if (md5_) EVP_MD_CTX_free(md5_);
}

// Only whole blocks are hashed, unless a hexDigest caller is draining; then the last shorter piece
// is hashed too.
bool DownloadHasher::due() const {
    if (!active_ || failed_ || hashed_ >= end_) return false;
    return draining_ > 0 || end_ - hashed_ >= static_cast<std::int64_t>(blockSize_);
}

void DownloadHasher::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || due(); });
        if (stopping_) return;
        const std::int64_t at = hashed_;
        // For example, with end_ at 600 KiB, hashed_ at 512 KiB and 256 KiB blocks, want is 88
        // KiB, and this is reached only while draining.
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(end_ - at, blockSize_));
        // reading_ marks the block read and hashed without the lock; reset and stop wait on it.
        reading_ = true;
        lock.unlock();
        // The bytes are read, not handed over: what is hashed is what the
        // file holds.
        if (block_.size() < want) block_.resize(blockSize_);
        std::size_t got = 0;
        bool ok = true;
        while (got < want) {
            const ssize_t n = ::pread(fd_, block_.data() + got, want - got, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;  // the file ends before where it was said to
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ok = ok && EVP_DigestUpdate(md5_, block_.data(), want) == 1;
        lock.lock();
        reading_ = false;
        if (ok) hashed_ = at + static_cast<std::int64_t>(want);
        else failed_ = true;
        progress_.notify_all();  // without a waiter, no system call
        // The writer is woken only once the lag is back to resumeLag_ or hashing failed.
        if (writerWaiting_ && (failed_ || end_ - hashed_ <= resumeLag_)) room_.notify_one();
    }
}

bool DownloadHasher::reset(std::int64_t length) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting out a block in flight keeps its hashed_ update from landing on the new run.
    progress_.wait(lock, [this] { return !reading_; });
    failed_ = !md5_ || EVP_DigestInit_ex(md5_, EVP_md5(), nullptr) != 1;
    hashed_ = 0;
    end_ = std::max<std::int64_t>(length, 0);
    active_ = true;
    lock.unlock();
    work_.notify_all();
    return !failed_;
}

void DownloadHasher::extend(std::int64_t end) {
    std::unique_lock<std::mutex> lock(mutex_);
    end_ = end;
    if (!active_ || failed_) return;
    if (end_ - hashed_ >= static_cast<std::int64_t>(blockSize_)) work_.notify_one();
    if (end_ - hashed_ > lagLimit_) {
        writerWaiting_ = true;
        room_.wait(lock, [this] { return !active_ || failed_ || stopping_ || end_ - hashed_ <= resumeLag_; });
        writerWaiting_ = false;
    }
}

void DownloadHasher::stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    active_ = false;
    // Once this returns no pread is running, so the file may be cut back.
    progress_.wait(lock, [this] { return !reading_; });
    progress_.notify_all();
    room_.notify_all();
}

std::string DownloadHasher::hexDigest() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++draining_;
    work_.notify_all();
    progress_.wait(lock, [this] { return !active_ || failed_ || hashed_ >= end_; });
    --draining_;
    if (!active_ || failed_) return std::string();
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    // A copy is finalized so md5_ keeps running for later extends.
    const bool ok = copy && EVP_MD_CTX_copy_ex(copy, md5_) == 1 && EVP_DigestFinal_ex(copy, d, &len) == 1;
    EVP_MD_CTX_free(copy);
    return ok ? HexDigest(d, len) : std::string();
}
