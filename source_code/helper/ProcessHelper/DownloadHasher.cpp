// Running MD5 on a hashing thread, fed through a bounded queue.

#include "helper/ProcessHelper/DownloadHasher.h"

#include "quillmerecommon/CryptoHelpers.h"

// A failed digest setup is recorded rather than reported: the thread still starts and drains every
// block without hashing it, and hexDigest then gives an empty string.
DownloadHasher::DownloadHasher(std::size_t queueLimit) : queueLimit_(queueLimit), md5_(EVP_MD_CTX_new()) {
    failed_ = !md5_ || EVP_DigestInit_ex(md5_, EVP_md5(), nullptr) != 1;
    thread_ = std::thread([this] { run(); });
}

// The thread is joined before the context is freed, since it may be inside EVP_DigestUpdate.
// Blocks still queued at that point are dropped unhashed.
DownloadHasher::~DownloadHasher() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    if (md5_) EVP_MD_CTX_free(md5_);
}

// The lock is released while a block is hashed, so writers can keep queuing. queued_ falls only
// after the update, so the block in hand still counts against the limit.
void DownloadHasher::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Block block = std::move(queue_.front());
        queue_.pop_front();
        hashing_ = true;
        const bool skip = failed_;
        lock.unlock();
        const bool ok = skip || EVP_DigestUpdate(md5_, block.data(), block.size()) == 1;
        lock.lock();
        hashing_ = false;
        if (!ok) failed_ = true;
        queued_ -= block.size();
        block.clear();
        // Blocks are kept for reuse up to the queue's size: memory given
        // back and taken again costs a fault on every page.
        if (spareBytes_ + block.capacity() <= queueLimit_) {
            spareBytes_ += block.capacity();
            spare_.push_back(std::move(block));
        }
        changed_.notify_all();
    }
}

bool DownloadHasher::reset() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A block the thread holds is counted until it is done with it.
    for (const Block& block : queue_) queued_ -= block.size();
    queue_.clear();
    // Waits for the block the thread holds, so the context is not reinitialised while an update
    // runs on it.
    changed_.wait(lock, [this] { return !hashing_; });
    failed_ = !md5_ || EVP_DigestInit_ex(md5_, EVP_md5(), nullptr) != 1;
    return !failed_;
}

// With a 32 MiB limit and 30 MiB queued, a 4 MiB block waits until 28 MiB or less remain.
void DownloadHasher::waitForRoom(std::unique_lock<std::mutex>& lock, std::size_t size) {
    // A block larger than the whole limit still goes in once the queue is empty.
    changed_.wait(lock, [&] { return queued_ == 0 || queued_ + size <= queueLimit_; });
}

void DownloadHasher::queueLocked(Block&& block) {
    queued_ += block.size();
    queue_.push_back(std::move(block));
}

DownloadHasher::Block DownloadHasher::spareLocked() {
    Block block;
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
        spareBytes_ -= block.capacity();
    }
    return block;
}

// An empty block is given straight back without locking or touching the queue.
DownloadHasher::Block DownloadHasher::hand(Block&& block) {
    if (block.empty()) return std::move(block);
    std::unique_lock<std::mutex> lock(mutex_);
    waitForRoom(lock, block.size());
    queueLocked(std::move(block));
    Block next = spareLocked();
    lock.unlock();
    changed_.notify_all();
    return next;
}

// The bytes go into a spare block when one exists, so its kept capacity usually spares a new
// allocation.
void DownloadHasher::feed(const char* data, std::size_t size) {
    if (size == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    waitForRoom(lock, size);
    Block block = spareLocked();
    lock.unlock();
    block.assign(data, data + size);  // copied outside the lock
    lock.lock();
    queueLocked(std::move(block));
    lock.unlock();
    changed_.notify_all();
}

// The digest is finished on a copy of the context, so hashing can go on after the call. A later
// call then covers everything fed since reset.
std::string DownloadHasher::hexDigest() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !hashing_; });
    if (failed_) return std::string();
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    const bool ok = copy && EVP_MD_CTX_copy_ex(copy, md5_) == 1 && EVP_DigestFinal_ex(copy, d, &len) == 1;
    EVP_MD_CTX_free(copy);
    return ok ? HexDigest(d, len) : std::string();
}
