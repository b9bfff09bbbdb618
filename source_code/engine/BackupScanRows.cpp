#include "engine/BackupScanRows.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/Backup.h"
#include "store/DBHelper.h"
#include "platform/win/WinThread.h"

namespace backup_detail {

namespace {

// Files gathered over folders before they go into the store, and the
// longest they wait for more.
constexpr std::size_t kFilesPerStoreCall = 10000;
constexpr std::chrono::milliseconds kStoreInterval{500};

// The files of one folder that the scan sends: an incremental scan takes
// the files outside the window that the store never saw (a file gone since
// the listing was left out when its times were read). What the device
// already holds as it is is left out as the files are stored (store()).
std::vector<std::wstring> filesToSend(const BackupQueueJob& job, const BackupState::ScanWalk& walk,
                                      std::vector<std::wstring> queued, std::vector<std::wstring> outsideWindow) {
    if (!job.full_rescan) {
        // A move keeps a file's creation and last-write times: a file
        // moved in while nothing watched lies outside the windows. Its
        // change time moved, and the store never saw it. While the
        // watcher saw everything, an older file was moved by a change
        // the watcher reports, perhaps still on its way: queued here,
        // it would go up again at the new place before its folder's
        // label is renamed there.
        if (!walk.catchUp) DropChangedBefore(outsideWindow, walk.sinceNs);
        KeepNotBackedUp(job.facc_id, job.backup_id, outsideWindow);
        queued.insert(queued.end(), std::make_move_iterator(outsideWindow.begin()),
                      std::make_move_iterator(outsideWindow.end()));
    }
    return queued;
}

}  // namespace

ScanRowWriter::ScanRowWriter(const BackupQueueJob& job, const BackupState::ScanWalk& walk, std::int64_t userId,
                             std::size_t mostWaiting)
    : job_(job), walk_(walk), userId_(userId), mostWaiting_(std::max<std::size_t>(mostWaiting, 1)) {
    try {
        thread_ = std::thread([this] {
            NameThisThread("qm-scan-rows");
            run();
        });
    } catch (const std::system_error&) {
        // No thread to be had: each folder is stored as it is handed over.
    }
}

ScanRowWriter::~ScanRowWriter() { finish(); }

void ScanRowWriter::hand(std::vector<std::wstring> queued, std::vector<std::wstring> outsideWindow,
                         FolderFacts facts) {
    Folder folder{std::move(queued), std::move(outsideWindow), std::move(facts)};
    if (!thread_.joinable()) {
        write(folder);
        return;
    }
    const std::size_t files = folder.queued.size() + folder.outsideWindow.size();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return handedFiles_ < mostWaiting_; });
        handed_.push_back(std::move(folder));
        handedFiles_ += files;
    }
    changed_.notify_all();
}

void ScanRowWriter::finish() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    store();
}

void ScanRowWriter::run() {
    for (;;) {
        Folder folder;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return closed_ || !handed_.empty(); });
            if (handed_.empty()) return;
            folder = std::move(handed_.front());
            handed_.pop_front();
        }
        const std::size_t files = folder.queued.size() + folder.outsideWindow.size();
        write(folder);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            handedFiles_ -= files;
        }
        changed_.notify_all();
    }
}

void ScanRowWriter::write(Folder& folder) {
    for (std::wstring& f : filesToSend(job_, walk_, std::move(folder.queued), std::move(folder.outsideWindow))) {
        // A file the walk did not read is read by the store.
        const auto it = folder.facts.find(f);
        rowFacts_.push_back(it != folder.facts.end() ? it->second : readLocalFileFacts(f));
        rows_.push_back(std::move(f));
    }
    if (rows_.size() >= kFilesPerStoreCall || std::chrono::steady_clock::now() - stored_ >= kStoreInterval) store();
}

void ScanRowWriter::store() {
    // The commits leave their wait for the disk to the end of the scan's
    // queueing hold. A re-backup sends everything again; an incremental
    // scan skips what the device already holds as it is.
    if (job_.full_rescan) {
        if (!rows_.empty())
            DBHelper::getInstance().addBackupUploadFiles(userId_, job_.facc_id, job_.backup_id, rows_,
                                                         {true, rowFacts_.data(), false});
    } else {
        QueueUnlessBackedUp(userId_, job_.facc_id, job_.backup_id, std::move(rows_), std::move(rowFacts_), false);
    }
    rows_.clear();
    rowFacts_.clear();
    stored_ = std::chrono::steady_clock::now();
}

}  // namespace backup_detail
