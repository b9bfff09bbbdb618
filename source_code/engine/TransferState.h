#pragma once
// The transfer engine's own state: which devices' uploads or downloads were
// paused as a whole (the stop marker), the failed attempts of each upload
// row, the wait of the automatic re-upload and how an upload reads its local
// file's bytes. One instance, owned by
// ProcessHelper; reset() at every engine stop puts it back to its first
// state.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The stop marker: the devices whose uploads or downloads were paused as a
// whole. Each device has its own two flags, so pausing one device's list
// never holds up another device's workers.
class TransferStopMarker {
public:
    // Sets or clears one flag of `deviceId`.
    void setUploads(const std::string& deviceId, bool stopped);
    void setDownloads(const std::string& deviceId, bool stopped);
    void clearUploadsFor(const std::string& deviceId) { setUploads(deviceId, false); }
    void clearDownloadsFor(const std::string& deviceId) { setDownloads(deviceId, false); }
    bool downloadsStoppedFor(const std::string& deviceId);
    bool uploadsStoppedFor(const std::string& deviceId);
    void reset();

private:
    std::mutex m_;  // guards uploadsStopped_ and downloadsStopped_
    std::set<std::string> uploadsStopped_;
    std::set<std::string> downloadsStopped_;
};

// The failed attempts of each upload row in a row, across the runs of the
// upload worker (the hashing worker wakes it after every file it hashes, so
// one run may end and the next one serve the same row), and beside them the
// times its file was found changed under its record and whether the row was
// hashed again after a device refused its hash. A row's counts go when the
// row finishes, fails for good, is deleted or is started by hand.
class UploadFailureCounts {
public:
    // Counts one more failed attempt of the row; the count so far.
    int add(const std::string& deviceId, std::int64_t fileId);
    // Counts one more change of the row's file under its record (no failed
    // attempt); the count so far.
    int addChange(const std::string& deviceId, std::int64_t fileId);
    // True the first time for a row (its hash may then be dropped and taken
    // again once), false after that.
    bool takeRehash(const std::string& deviceId, std::int64_t fileId);
    void forget(const std::string& deviceId, std::int64_t fileId);
    void forget(const std::string& deviceId, const std::vector<std::int64_t>& fileIds);
    void forgetDevice(const std::string& deviceId);
    int countOf(const std::string& deviceId, std::int64_t fileId);
    void reset();

private:
    struct Counts {
        int failures = 0;
        int changes = 0;
        bool rehashed = false;
    };
    std::mutex m_;  // guards counts_
    std::map<std::pair<std::string, std::int64_t>, Counts> counts_;
};

// Reads up to `size` bytes of an upload's local file, from its position,
// into `buf`: the count read, 0 at its end, -1 with errno set when the disk
// fails to give them.
using UploadFileRead = std::function<std::int64_t(std::FILE* file, char* buf, std::size_t size)>;

class TransferState {
public:
    // Wait of the automatic re-upload after the workers ran dry.
    static constexpr int kAutoReuploadWaitMs = 300000;

    TransferStopMarker& stopMarker() { return stopMarker_; }
    UploadFailureCounts& uploadFailures() { return uploadFailures_; }
    int autoReuploadWaitMs() const { return autoReuploadWaitMs_.load(); }
    // When the device's upload worker last ran dry (the automatic re-upload
    // is due its wait after that); the epoch when it never did.
    void noteUploadsDry(const std::string& deviceId);
    std::chrono::steady_clock::time_point uploadsDryAt(const std::string& deviceId) const;
    void setAutoReuploadWaitMs(int ms) { autoReuploadWaitMs_.store(ms); }
    // The reader of the uploads' local bytes: the disk's (fread), unless a
    // test put a failing one in its place; an empty one restores the disk's.
    UploadFileRead uploadFileRead() const;
    void setUploadFileRead(UploadFileRead read);
    // The reader of the upload hashing, the same way.
    UploadFileRead hashFileRead() const;
    void setHashFileRead(UploadFileRead read);
    static std::int64_t ReadFromDisk(std::FILE* file, char* buf, std::size_t size);
    // Called by the hashing worker with each row it has read, before it takes
    // the row: a test's place to let another worker act in between. None
    // unless a test sets one; an empty one removes it.
    using HashRowRead = std::function<void(const std::string& deviceId, std::int64_t fileId)>;
    HashRowRead hashRowRead() const;
    void setHashRowRead(HashRowRead seen);
    // Called by the upload worker with a row whose file it found unchanged
    // once the device held it, before it marks the row finished: a test's
    // place to change the file in between. None unless a test sets one.
    HashRowRead finishChecked() const;
    void setFinishChecked(HashRowRead checked);

    // How far the hashing worker runs ahead of the upload worker: it hashes
    // no further file while the device's hashed rows waiting to be sent hold
    // this many bytes (at least one file is always hashed ahead). The files
    // are then still in the page cache when they are sent.
    static constexpr std::int64_t kHashAheadBytes = 256LL << 20;
    std::int64_t hashAheadBytes() const { return hashAheadBytes_.load(); }
    void setHashAheadBytes(std::int64_t bytes) { hashAheadBytes_.store(bytes); }

    // No device paused, no failed attempts, no dry time, the default wait and
    // look-ahead, the disk's readers, no hooks.
    void reset();

private:
    TransferStopMarker stopMarker_;                             // has its own lock
    UploadFailureCounts uploadFailures_;                        // has its own lock
    std::atomic<int> autoReuploadWaitMs_{kAutoReuploadWaitMs};  // atomic, no lock
    std::atomic<std::int64_t> hashAheadBytes_{kHashAheadBytes};  // atomic, no lock
    mutable std::mutex dryM_;                                   // guards uploadsDry_
    std::map<std::string, std::chrono::steady_clock::time_point> uploadsDry_;
    mutable std::mutex readM_;  // guards uploadFileRead_, hashFileRead_, hashRowRead_, finishChecked_
    UploadFileRead uploadFileRead_;
    UploadFileRead hashFileRead_;
    HashRowRead hashRowRead_;
    HashRowRead finishChecked_;
    // One of the readers or hooks above, read or replaced under readM_.
    template <class F>
    F seam(const F& slot) const {
        std::lock_guard<std::mutex> g(readM_);
        return slot;
    }
    template <class F>
    void setSeam(F& slot, F value) {
        std::lock_guard<std::mutex> g(readM_);
        slot = std::move(value);
    }
};
