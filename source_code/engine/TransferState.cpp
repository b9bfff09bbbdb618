// The stop marker and the transfer engine's knobs.

#include "engine/TransferState.h"

#include <cerrno>
#include <cstdint>

namespace {

// Inserting an id that is already present, or erasing one that is absent, changes nothing, so
// repeated pauses or resumes of a device are harmless.
void setFlag(std::set<std::string>& stopped, const std::string& deviceId, bool on) {
    if (on)
        stopped.insert(deviceId);
    else
        stopped.erase(deviceId);
}

}  // namespace

void TransferStopMarker::setUploads(const std::string& deviceId, bool stopped) {
    std::lock_guard<std::mutex> g(m_);
    setFlag(uploadsStopped_, deviceId, stopped);
}

void TransferStopMarker::setDownloads(const std::string& deviceId, bool stopped) {
    std::lock_guard<std::mutex> g(m_);
    setFlag(downloadsStopped_, deviceId, stopped);
}

// The set holds each id at most once, so the count is 0 or 1.
bool TransferStopMarker::downloadsStoppedFor(const std::string& deviceId) {
    std::lock_guard<std::mutex> g(m_);
    return downloadsStopped_.count(deviceId) != 0;
}

bool TransferStopMarker::uploadsStoppedFor(const std::string& deviceId) {
    std::lock_guard<std::mutex> g(m_);
    return uploadsStopped_.count(deviceId) != 0;
}

void TransferStopMarker::reset() {
    std::lock_guard<std::mutex> g(m_);
    uploadsStopped_.clear();
    downloadsStopped_.clear();
}

// operator[] makes a zeroed Counts for a row not yet seen, so the first call returns 1, the second
// 2, and so on.
int UploadFailureCounts::add(const std::string& deviceId, std::int64_t fileId) {
    std::lock_guard<std::mutex> g(m_);
    return ++counts_[{deviceId, fileId}].failures;
}

// Kept apart from failures, so a file that keeps changing never raises the count that countOf
// reports.
int UploadFailureCounts::addChange(const std::string& deviceId, std::int64_t fileId) {
    std::lock_guard<std::mutex> g(m_);
    return ++counts_[{deviceId, fileId}].changes;
}

// Creates the row's entry if needed: the first call returns true and sets rehashed; later calls
// return false until forget, forgetDevice or reset drops the entry.
bool UploadFailureCounts::takeRehash(const std::string& deviceId, std::int64_t fileId) {
    std::lock_guard<std::mutex> g(m_);
    Counts& c = counts_[{deviceId, fileId}];
    if (c.rehashed) return false;
    c.rehashed = true;
    return true;
}

// Drops the failures, the changes and the rehash flag together.
void UploadFailureCounts::forget(const std::string& deviceId, std::int64_t fileId) {
    std::lock_guard<std::mutex> g(m_);
    counts_.erase({deviceId, fileId});
}

// Each id is erased under a single hold of the lock; ids with no entry are skipped.
void UploadFailureCounts::forget(const std::string& deviceId, const std::vector<std::int64_t>& fileIds) {
    std::lock_guard<std::mutex> g(m_);
    for (std::int64_t id : fileIds) counts_.erase({deviceId, id});
}

void UploadFailureCounts::forgetDevice(const std::string& deviceId) {
    std::lock_guard<std::mutex> g(m_);
    // The map is ordered by (deviceId, fileId), so every key of this device lies from (deviceId,
    // INT64_MIN) through (deviceId, INT64_MAX); upper_bound keeps a key with INT64_MAX itself
    // inside the range.
    counts_.erase(counts_.lower_bound({deviceId, INT64_MIN}), counts_.upper_bound({deviceId, INT64_MAX}));
}

// Uses find rather than operator[], so asking about an unknown row adds no entry and gives 0.
int UploadFailureCounts::countOf(const std::string& deviceId, std::int64_t fileId) {
    std::lock_guard<std::mutex> g(m_);
    auto it = counts_.find({deviceId, fileId});
    return it == counts_.end() ? 0 : it->second.failures;
}

void UploadFailureCounts::reset() {
    std::lock_guard<std::mutex> g(m_);
    counts_.clear();
}

// Each call overwrites the device's time with now, so only the latest dry moment counts.
void TransferState::noteUploadsDry(const std::string& deviceId) {
    std::lock_guard<std::mutex> g(dryM_);
    uploadsDry_[deviceId] = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point TransferState::uploadsDryAt(const std::string& deviceId) const {
    std::lock_guard<std::mutex> g(dryM_);
    auto it = uploadsDry_.find(deviceId);
    return it == uploadsDry_.end() ? std::chrono::steady_clock::time_point() : it->second;
}

// Each part is cleared under its own lock, one after another.
void TransferState::reset() {
    stopMarker_.reset();
    uploadFailures_.reset();
    {
        std::lock_guard<std::mutex> g(dryM_);
        uploadsDry_.clear();
    }
    autoReuploadWaitMs_.store(kAutoReuploadWaitMs);
    hashAheadBytes_.store(kHashAheadBytes);
    // A nullptr becomes an empty std::function, so the two readers fall back to ReadFromDisk and
    // the two hooks are absent.
    setUploadFileRead(nullptr);
    setHashFileRead(nullptr);
    setHashRowRead(nullptr);
    setFinishChecked(nullptr);
}

// seam returns a copy taken under readM_, so the caller runs the hook without holding the lock.
TransferState::HashRowRead TransferState::finishChecked() const { return seam(finishChecked_); }

void TransferState::setFinishChecked(HashRowRead checked) { setSeam(finishChecked_, std::move(checked)); }

TransferState::HashRowRead TransferState::hashRowRead() const { return seam(hashRowRead_); }

void TransferState::setHashRowRead(HashRowRead seen) { setSeam(hashRowRead_, std::move(seen)); }

UploadFileRead TransferState::hashFileRead() const {
    const UploadFileRead read = seam(hashFileRead_);
    return read ? read : UploadFileRead(&ReadFromDisk);
}

void TransferState::setHashFileRead(UploadFileRead read) { setSeam(hashFileRead_, std::move(read)); }

UploadFileRead TransferState::uploadFileRead() const {
    const UploadFileRead read = seam(uploadFileRead_);
    return read ? read : UploadFileRead(&ReadFromDisk);
}

void TransferState::setUploadFileRead(UploadFileRead read) { setSeam(uploadFileRead_, std::move(read)); }

// errno is cleared first so that any errno left afterwards comes from this fread; a read of 0
// bytes with the stream's error flag set returns -1, with EIO if fread set no errno, while 0
// without the flag means end of file.
std::int64_t TransferState::ReadFromDisk(std::FILE* file, char* buf, std::size_t size) {
    errno = 0;
    const std::size_t got = std::fread(buf, 1, size, file);
    if (got == 0 && std::ferror(file)) {
        if (errno == 0) errno = EIO;
        return -1;
    }
    return static_cast<std::int64_t>(got);
}
