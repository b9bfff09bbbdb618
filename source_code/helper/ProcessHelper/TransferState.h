#pragma once
// The transfer engine's own state: which devices' uploads or downloads were
// paused as a whole (the stop marker) and the wait of the automatic
// re-upload. One instance, owned by ProcessHelper; reset() at every engine
// stop puts it back to its first state.

#include <atomic>
#include <mutex>
#include <set>
#include <string>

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

class TransferState {
public:
    // Wait of the automatic re-upload after the workers ran dry.
    static constexpr int kAutoReuploadWaitMs = 300000;

    TransferStopMarker& stopMarker() { return stopMarker_; }
    int autoReuploadWaitMs() const { return autoReuploadWaitMs_.load(); }
    void setAutoReuploadWaitMs(int ms) { autoReuploadWaitMs_.store(ms); }

    // No device paused, the default wait.
    void reset();

private:
    TransferStopMarker stopMarker_;                             // has its own lock
    std::atomic<int> autoReuploadWaitMs_{kAutoReuploadWaitMs};  // atomic, no lock
};
