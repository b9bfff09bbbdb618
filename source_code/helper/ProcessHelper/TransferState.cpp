// The stop marker and the transfer engine's knobs.

#include "helper/ProcessHelper/TransferState.h"

#include <cerrno>

namespace {

// Inserting an id that is already present, or erasing one that is absent, leaves the set as it
// was, so setting or clearing a flag twice is harmless.
void setFlag(std::set<std::string>& stopped, const std::string& deviceId, bool on) {
    if (on)
        stopped.insert(deviceId);
    else
        stopped.erase(deviceId);
}

}  // namespace

// Takes m_ so that a worker reading the same set through uploadsStoppedFor never sees it half
// changed.
void TransferStopMarker::setUploads(const std::string& deviceId, bool stopped) {
    std::lock_guard<std::mutex> g(m_);
    setFlag(uploadsStopped_, deviceId, stopped);
}

void TransferStopMarker::setDownloads(const std::string& deviceId, bool stopped) {
    std::lock_guard<std::mutex> g(m_);
    setFlag(downloadsStopped_, deviceId, stopped);
}

// The flag is whether the id is in the set, so a device that was never set reads as not stopped.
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

// Restores the stop marker, the two knobs and both readers. A reader set to nullptr makes its
// getter fall back to ReadFromDisk.
void TransferState::reset() {
    stopMarker_.reset();
    autoReuploadWaitMs_.store(kAutoReuploadWaitMs);
    hashAheadBytes_.store(kHashAheadBytes);
    setUploadFileRead(nullptr);
    setHashFileRead(nullptr);
}

// Both an empty reader and a reader that was never set give ReadFromDisk. The result is returned
// by value under readM_, so a caller's copy stays usable if the reader is replaced afterwards.
UploadFileRead TransferState::hashFileRead() const {
    std::lock_guard<std::mutex> g(readM_);
    return hashFileRead_ ? hashFileRead_ : UploadFileRead(&ReadFromDisk);
}

void TransferState::setHashFileRead(UploadFileRead read) {
    std::lock_guard<std::mutex> g(readM_);
    hashFileRead_ = std::move(read);
}

UploadFileRead TransferState::uploadFileRead() const {
    std::lock_guard<std::mutex> g(readM_);
    return uploadFileRead_ ? uploadFileRead_ : UploadFileRead(&ReadFromDisk);
}

void TransferState::setUploadFileRead(UploadFileRead read) {
    std::lock_guard<std::mutex> g(readM_);
    uploadFileRead_ = std::move(read);
}

// Returns the bytes read, 0 at end of file, or -1 on a read error. errno is cleared first so a
// stale value is not reported, and it becomes EIO when fread failed without setting it. For
// example, asking 4096 with 1000 bytes left gives 1000, and the next call gives 0.
std::int64_t TransferState::ReadFromDisk(std::FILE* file, char* buf, std::size_t size) {
    errno = 0;
    const std::size_t got = std::fread(buf, 1, size, file);
    if (got == 0 && std::ferror(file)) {
        if (errno == 0) errno = EIO;
        return -1;
    }
    return static_cast<std::int64_t>(got);
}
