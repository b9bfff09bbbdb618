// Backup folder watchers: one long-lived watcher per backup task that waits
// for changes below the task's folder, and the shared handler that turns
// each batch of changes into backup upload rows or folder renames on the
// device.

#include <chrono>
#include <map>
#include <set>

#include "engine/FileServiceRoutes.h"
#include "engine/BackupRoutes.h"
#include "engine/Backup.h"
#include "engine/BackupRecords.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "store/DBHelper.h"
#include "results/DebugOutput.h"
#include "platform/win/FolderWatcher.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// How long a file written without a close must stay unchanged before it is
// backed up: a writer that keeps it open is then taken to be done with it.
constexpr auto kSettleQuiet = std::chrono::seconds(2);

// A burst of changes (a photo import, an unpacked archive) is handed on in a
// few large batches instead of thousands of small ones: changes are gathered
// until none came for a moment, or for a second at most so that a steady
// trickle still moves.
constexpr int kGatherQuietMs = 150;
constexpr int kGatherMaxMs = 1000;

std::wstring stripTrailing(std::wstring p) {
    while (p.size() > 1 && p.back() == L'/') p.pop_back();
    return p;
}

std::wstring parentOf(const std::wstring& rel) {
    const std::size_t cut = rel.rfind(L'/');
    return cut == std::wstring::npos ? std::wstring() : rel.substr(0, cut);
}

std::wstring nameOf(const std::wstring& rel) {
    const std::size_t cut = rel.rfind(L'/');
    return cut == std::wstring::npos ? rel : rel.substr(cut + 1);
}

// A folder renamed inside the task folder of `batch` from `oldName` to `rel`
// (both relative to `root`): its device folder is renamed first in first
// out (two renames in a row must both reach the device, and the second is
// looked up only after the first). The rows and records of its files stay
// where they are until the device confirmed the rename (FollowRenamedFolder).
void postFolderRename(ProcessHelper& ph, const BackupChangeBatch& batch, const std::wstring& root,
                      const std::wstring& oldName, const std::wstring& rel) {
    const int q = ph.registerTaskQueue(batch.facc_id + QueueSuffix::RENAME_NAS_FILE_OR_LABEL,
                                       TASK_RENAME_NAS_FILE_OR_LABEL);
    auto* job = new RenameJob;
    job->queue_id = q;
    job->facc_id = batch.facc_id;
    job->new_name = nameOf(rel);
    job->backup_id = batch.backup_id;
    job->backup_root = root;
    job->backup_old = oldName;
    job->backup_new = rel;
    ph.postFifo(kRenameNasFileOrLabel, q, job);
}

// Queues the changed `files` of a task (once each, unless unchanged since
// their upload) and the `followed` files of renamed folders that are not
// backed up, and updates the task's totals.
void queueChangedFiles(ProcessHelper& ph, const std::string& deviceId, int backupId, std::vector<std::wstring>& files,
                       std::vector<std::wstring>& followed) {
    // A file written once often shows as added and modified in one batch.
    std::set<std::wstring> seen;
    if (!files.empty()) {
        std::vector<std::wstring> unique;
        for (std::wstring& f : files)
            if (seen.insert(f).second) unique.push_back(std::move(f));
        files.swap(unique);
    }
    backup_detail::KeepNotBackedUp(deviceId, backupId, followed);
    for (std::wstring& f : followed)
        if (seen.insert(f).second) files.push_back(std::move(f));
    if (!files.empty()) {
        backup_detail::QueueUnlessBackedUp(ph.getAccountId(), deviceId, backupId, std::move(files));
        ph.startUpdateBackupTotalInfo(deviceId, backupId);
    }
}

}  // namespace

namespace backup_detail {

FolderLookup LookUpRenamedFolder(ProcessHelper& ph, RenameJob& job) {
    DBHelper& db = DBHelper::getInstance();
    const std::wstring destination = db.getBackupLabelId(job.backup_id);
    const std::wstring taskFolder = stripTrailing(db.getBackupLocalPath(job.backup_id));
    if (taskFolder.empty()) return FolderLookup::NoTask;
    const std::wstring oldDevice = DevicePathBelow(taskFolder, job.backup_old);
    if (IsPcHostedDevice(job.facc_id)) {
        job.parent = destination + L"\\" + GetParentPath(oldDevice);
        job.target = destination + L"\\" + oldDevice;
        return FolderLookup::Found;
    }
    std::wstring parent, target;
    if (!ph.createNasLabelPath(job.facc_id, destination, GetParentPath(oldDevice), &parent) ||
        !ph.createNasLabelPath(job.facc_id, parent, GetFileName(oldDevice), &target))
        return FolderLookup::NotFound;
    job.parent = parent;
    job.target = target;
    return FolderLookup::Found;
}

void FollowRenamedFolder(const RenameJob& job, bool renamed) {
    const std::wstring oldFull = job.backup_root + L"/" + job.backup_old;
    const std::wstring full = job.backup_root + L"/" + job.backup_new;
    // The waiting rows still reach the device; after a confirmed rename the
    // finished ones are not sent again.
    DBHelper::getInstance().moveBackupUploadFolder(job.facc_id, job.backup_id, oldFull, full, !renamed);
    if (renamed) MoveBackedUpRecords(job.facc_id, job.backup_id, oldFull, full);
}

void QueueFilesOfRenamedFolder(ProcessHelper& ph, const RenameJob& job) {
    std::vector<std::wstring> files, followed;
    CollectBackupFiles(job.backup_root, job.backup_root + L"/" + job.backup_new, followed);
    queueChangedFiles(ph, job.facc_id, job.backup_id, files, followed);
}

}  // namespace backup_detail

std::uint64_t BackupStartStamp() { return ProcessHelper::getInstance().backup().startStamp(); }

void StopBackupWatcher(int backupId) { ProcessHelper::getInstance().backup().stopWatcher(backupId); }

void StopAllBackupWatchers() { ProcessHelper::getInstance().backup().stopAllWatchers(); }

bool IsBackupWatcherRunning(int backupId) { return ProcessHelper::getInstance().backup().watcherRunning(backupId); }

bool IsBackupWatchCovered(int backupId) { return ProcessHelper::getInstance().backup().watchCovered(backupId); }

std::size_t BackupWatcherCount() { return ProcessHelper::getInstance().backup().watcherCount(); }

void ProcessHelper::startNasBackups(const std::string& deviceId) {
    for (int backupId : DBHelper::getInstance().getBackupIds(deviceId)) {
        auto* job = new BackupJob{7024, -1, backup_.startStamp()};
        const int q = registerTaskQueue(deviceId + "_" + std::to_string(backupId) + QueueSuffix::DO_NAS_BACKUP,
                                        TASK_DO_NAS_BACKUP);
        job->queue_id = q;
        job->backup_id = backupId;
        post(kNasBackup, q, job);
    }
}

void ProcessHelper::nasBackupMain(BackupJob& job) {
    DBHelper& db = DBHelper::getInstance();
    auto watcher = std::make_shared<FolderWatcher>();
    // A start that was waiting while the watcher was stopped is void.
    if (!backup_.registerWatcher(job.backup_id, job.queue_id, job.stamp, watcher)) return;
    // Files written but not closed are handed on once they settle.
    watcher->setReportWrites(true);
    watcher->setGatherWindow(kGatherQuietMs, kGatherMaxMs);
    backup_detail::SettlingFiles settling(kSettleQuiet);
    std::wstring openedPath;
    bool scanPosted = false;
    std::vector<FolderChange> changes;
    for (;;) {
        Json::Value row;
        if (!db.getBackupTaskJson(job.backup_id, row)) {
            QM_LOG("BACKUP STOP: backup_id(%d) NOT FOUND", job.backup_id);
            break;
        }
        const std::wstring localPath = stripTrailing(Utf8ToWide(JsonText(row, "local_path")));
        const int backupId = static_cast<int>(JsonInt(row, "backup_id", job.backup_id));
        const std::string deviceId = JsonText(row, "facc_id");
        const std::wstring labelId = Utf8ToWide(JsonText(row, "label_id"));
        if (!scanPosted) {
            scanPosted = true;
            const int q = registerTaskQueue(deviceId + "_" + std::to_string(backupId) + QueueSuffix::BACKUP_SCAN,
                                            TASK_BACKUP_SCAN);
            post(kBackupScan, q, new BackupQueueJob{q, deviceId, backupId, false});
        }
        if (!watcher->isOpen()) {
            openedPath = localPath;
            const std::int64_t openedFrom = backup_detail::ChangeClockNs();
            if (watcher->stopped() || !watcher->open(std::filesystem::path(WideToUtf8(localPath)))) {
                QM_LOG("BACKUP STOP: local_path(%s) OPEN FAIL, backup_id(%d)", WideToUtf8(localPath).c_str(),
                       job.backup_id);
                break;
            }
            // What changed before the folder was open is left to a scan.
            backup_.markWatchGap(job.backup_id, BackupState::WatchState::Watching, openedFrom);
        } else if (localPath != openedPath) {
            watcher->close();
            backup_.markWatchGap(job.backup_id, BackupState::WatchState::Opening, 0);
            continue;
        }
        const FolderWatchStatus status =
            watcher->read(changes, settling.msUntilNext(backup_detail::SettlingFiles::Clock::now()));
        if (status == FolderWatchStatus::Changes || status == FolderWatchStatus::Quiet) {
            const auto now = backup_detail::SettlingFiles::Clock::now();
            settling.take(changes, now);
            settling.takeSettled(changes, now);
            if (!changes.empty())
                postFifo(kBackupFileChanges,
                             new BackupChangeBatch{backupId, localPath, deviceId, labelId, std::move(changes)});
            changes.clear();
        } else if (status == FolderWatchStatus::Overflow) {
            // Changes were lost: an incremental scan finds them.
            backup_.markWatchGap(job.backup_id, BackupState::WatchState::Watching, backup_detail::ChangeClockNs());
            const int q = registerTaskQueue(deviceId + "_" + std::to_string(backupId) + QueueSuffix::BACKUP_SCAN,
                                            TASK_BACKUP_SCAN);
            post(kBackupScan, q, new BackupQueueJob{q, deviceId, backupId, false});
        } else if (status == FolderWatchStatus::Stopped) {
            QM_LOG("BACKUP STOP: backup_id(%d) STOPPED", job.backup_id);
            break;
        } else {
            // The folder went away or the wait failed: end instead of spinning;
            // the next start of the device's watchers tries again.
            QM_LOG("BACKUP STOP: local_path(%s) WATCH FAIL(%d), backup_id(%d)", WideToUtf8(localPath).c_str(),
                   watcher->lastError(), job.backup_id);
            break;
        }
    }
    watcher->close();
    backup_.unregisterWatcher(job.backup_id, watcher.get());
}

void ProcessHelper::backupFileChangesMain(BackupChangeBatch& batch) {
    const std::wstring root = stripTrailing(batch.local_path);
    std::vector<std::wstring> files;
    std::wstring oldName;  // relative, of the last renamed-away item of this batch
    bool oldWasFolder = false;
    for (const FolderChange& change : batch.changes) {
        const std::wstring rel = change.widePath();
        if (rel.empty()) continue;
        const std::wstring full = root + L"/" + rel;
        const int action = static_cast<int>(change.action);
        DebugOutput(std::to_string(action) + "  " + WideToUtf8(full) + " ++++++++ \n");
        if ((action == 1 || action == 3 || action == 5) && FileExists(full)) {
            if (!IsBackupSkippedFile(root, full)) files.push_back(full);
            continue;
        }
        if (action == 4) {
            if (!IsBackupSkippedFile(root, full)) {
                oldName = rel;
                oldWasFolder = change.isFolder;
            }
            continue;
        }
        if (action != 5 || !FolderExists(full)) continue;
        // A folder renamed or moved inside the task folder.
        const bool sameParent = !oldName.empty() && oldWasFolder && parentOf(oldName) == parentOf(rel);
        if (!sameParent) {
            // Moved to another place (or its old name is unknown): the device
            // has nothing to rename, so its files go up at the new place.
            DebugOutput("folder moved, files go up again: " + WideToUtf8(full) + "\n");
            backup_detail::CollectBackupFiles(root, full, files);
            oldName.clear();
            continue;
        }
        postFolderRename(*this, batch, root, oldName, rel);
        oldName.clear();
    }
    std::vector<std::wstring> followed;  // none here: a renamed folder's files follow its rename
    queueChangedFiles(*this, batch.facc_id, batch.backup_id, files, followed);
}
