#pragma once
// The rows of a backup scan: the files the walk found go into the store on
// a thread of their own while the walk goes on.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/BackupState.h"
#include "store/LocalFileFacts.h"
#include "results/TaskRecords.h"

namespace backup_detail {

// What the scan read of each file of a folder, for its row.
using FolderFacts = std::unordered_map<std::wstring, LocalFileFacts>;

// Stores the files of the folders the walk hands over, in the order handed,
// on a thread of its own: for each folder, an incremental scan drops what
// the device already holds as it is and takes the files outside the window
// that the store never saw; the rows of several folders go into the store
// together, when enough are waiting or a moment has passed since the last
// time (so the transfer list shows them as the walk goes). The walk waits
// while many files wait to be stored. Without a thread to be had, each
// folder is stored as it is handed over. The store's commits leave their
// wait for the disk to the scan's queueing hold.
class ScanRowWriter {
public:
    // Files handed over that may wait to be stored before the walk waits.
    static constexpr std::size_t kMostWaitingFiles = 20000;

    // The walk waits while `mostWaiting` files wait to be stored.
    ScanRowWriter(const BackupQueueJob& job, const BackupState::ScanWalk& walk, std::int64_t userId,
                  std::size_t mostWaiting = kMostWaitingFiles);
    ScanRowWriter(const ScanRowWriter&) = delete;
    ScanRowWriter& operator=(const ScanRowWriter&) = delete;
    ~ScanRowWriter();

    // One folder's files: those inside the scan's window, those outside
    // it, and what the walk read of them.
    void hand(std::vector<std::wstring> queued, std::vector<std::wstring> outsideWindow, FolderFacts facts);
    // Stores everything handed over and ends the thread; nothing may be
    // handed over after it.
    void finish();

private:
    struct Folder {
        std::vector<std::wstring> queued, outsideWindow;
        FolderFacts facts;
    };
    void run();
    void write(Folder& folder);
    void store();

    const BackupQueueJob job_;
    const BackupState::ScanWalk walk_;
    const std::int64_t userId_;
    const std::size_t mostWaiting_;
    // The writer's own: rows gathered for the next store call.
    std::vector<std::wstring> rows_;
    std::vector<LocalFileFacts> rowFacts_;
    std::chrono::steady_clock::time_point stored_ = std::chrono::steady_clock::now();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Folder> handed_;
    std::size_t handedFiles_ = 0;
    bool closed_ = false;
    std::thread thread_;
};

}  // namespace backup_detail
