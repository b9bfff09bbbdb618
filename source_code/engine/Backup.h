#pragma once
// Free helpers of automatic backup shared by the watcher, the scan and the
// task operations (all non-Qt).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/LocalFileFacts.h"
#include "platform/win/FolderWatcher.h"

class ProcessHelper;
struct RenameJob;

// The temporary-file filter: lock and temporary files of office programs,
// decided on the file name (after the last "/" or "\").
bool isTempFile(const std::wstring& path);

// A file time as the scan uses it: 0 (unreadable) stays 0; a time before
// 1970 counts as 1 and a time after `now` as `now`, so that a file with a
// wrong date can neither be left out forever nor push the time marks past
// the present (which would hide every later change from incremental scans).
std::int64_t BackupScanTime(std::int64_t fileTime, std::int64_t now);

// True when a backup task's scan, watcher or upload should leave `file`
// alone: the task folder's own desktop.ini, the extension "quillmere"
// (case-sensitive) and temporary files.
bool IsBackupSkippedFile(const std::wstring& taskFolder, const std::wstring& file);

// Deletes backup tasks of a device with their unfinished rows and ends
// their watchers at once; the shell's own folder mark, if it keeps one, is
// cleared. No file in the user's folders is touched.
void DeleteBackupTasks(const std::string& deviceId, const std::vector<int>& backupIds);

// Live folder watchers by backup id (the engine's BackupState). Stopping one
// ends its watcher at once (the task was deleted); StopAllBackupWatchers ends
// every one (exit, tests).
void StopBackupWatcher(int backupId);
void StopAllBackupWatchers();
bool IsBackupWatcherRunning(int backupId);
// The task's watcher watches its folder and a complete scan walked the
// tree since it began to (or since changes were last lost).
bool IsBackupWatchCovered(int backupId);
// A new stamp for a watcher start (BackupJob::stamp).
std::uint64_t BackupStartStamp();
std::size_t BackupWatcherCount();

namespace backup_detail {
// Files written without being closed, as a task's watcher sees them: their
// writer may still hold them open, so each is handed on (as a modified
// record) only once nothing changed it for the quiet time. One instance per
// watcher, used by its thread only.
class SettlingFiles {
public:
    using Clock = std::chrono::steady_clock;
    explicit SettlingFiles(Clock::duration quiet) : quiet_(quiet) {}
    // Takes the Written records out of `changes` and remembers their files.
    // A later record of a waiting file ends its wait: closed after writing
    // or renamed (the change handler takes it from that record), removed.
    void take(std::vector<FolderChange>& changes, Clock::time_point now);
    // Appends a Modified record for each file left alone for the quiet time.
    void takeSettled(std::vector<FolderChange>& out, Clock::time_point now);
    // Milliseconds until the next file settles; -1 when none waits.
    int msUntilNext(Clock::time_point now) const;
    std::size_t waiting() const { return waiting_.size(); }

private:
    void forgetBelow(const std::string& path);
    Clock::duration quiet_;
    std::map<std::string, Clock::time_point> waiting_;
};

// The device path (backslashes) of a local item below the task folder:
// the folder's own name, then the relative path.
std::wstring DevicePathBelow(const std::wstring& taskFolder, const std::wstring& relativeLocal);
// Every file below `folder` (recursive, breadth first) that the backup
// takes (IsBackupSkippedFile false).
void CollectBackupFiles(const std::wstring& taskFolder, const std::wstring& folder,
                        std::vector<std::wstring>& out);
// Removes from `files` those whose backup row of the task finished while
// the file stayed as it was when it was sent (its status-change time, or
// for files sent before this process started, a finish in a later second
// than the last change): queuing them again would send the same content a
// second time.
void DropUnchangedSinceUpload(const std::string& deviceId, int backupId, std::vector<std::wstring>& files);
// Queues the task's `files` (with what was read of each, or none: the store
// reads them) that the device does not hold as they are now
// (DropUnchangedSinceUpload). The test and the new rows are made under the
// lock a sent row finishes under (BackupState::folderFollowLock): a row of
// one of the files is then either seen finished, or still unfinished when
// the file is queued (and that row stands for it), never both missed and
// the file sent a second time.
// `commitsWait`: as UploadRowsOptions::commitsWait.
void QueueUnlessBackedUp(std::int64_t userId, const std::string& deviceId, int backupId,
                         std::vector<std::wstring> files, std::vector<LocalFileFacts> facts = {},
                         bool commitsWait = true);
// Remembers the status-change time of the version of `file` whose backup
// row is finishing (before the row shows finished, so that nobody who sees
// the finished row takes the file as changed); returns what was remembered
// for it before, if anything.
std::optional<std::int64_t> RememberBackedUp(const std::string& deviceId, int backupId, const std::wstring& file,
                                             std::int64_t changeTimeNs);
// Puts back what RememberBackedUp returned (nothing: forgets the file).
void RestoreBackedUp(const std::string& deviceId, int backupId, const std::wstring& file,
                     std::optional<std::int64_t> previous);
// The clock of file change times (status-change times), in nanoseconds:
// a file changed before a reading of it has a change time at or before it.
std::int64_t ChangeClockNs();
// Removes from `files` those whose change time lies before `ns` (a file
// whose change time cannot be read stays).
void DropChangedBefore(std::vector<std::wstring>& files, std::int64_t ns);
// Keeps of `files` those the task has no row for at all (moved in while
// nothing watched, or dropped as vanished) and those changed (status-change
// time) in or after the second their last backup finished. A file with a
// row still on its way is left out: it is queued already.
void KeepNotBackedUp(const std::string& deviceId, int backupId, std::vector<std::wstring>& files);
// The files below a renamed folder keep what is known of their backup under
// their new paths (a rename leaves a file's change time as it was).
void MoveBackedUpRecords(const std::string& deviceId, int backupId, const std::wstring& oldFolder,
                         const std::wstring& newFolder);

// A backup task's renamed sub-folder (a RenameJob with its backup id):
// where its device folder is now, looked up (a hardware device's labels
// made when missing) right before the rename is sent, into the job's parent
// and target.
enum class FolderLookup { Found, NotFound, NoTask };
FolderLookup LookUpRenamedFolder(ProcessHelper& ph, RenameJob& job);
// The folder's rows follow it locally. `renamed`: the device confirmed the
// rename, the task's rows and records all follow. Otherwise the device
// keeps what it holds under the old name, recorded there, and only the rows
// on their way follow (to be sent under the new name). Called under
// BackupState::folderFollowLock.
void FollowRenamedFolder(const RenameJob& job, bool renamed);
// Afterwards, the folder's files the task has to send: those not backed up
// at their new place (with no row on its way there: dropped as vanished
// before they could follow, or backed up only under the old name).
void QueueFilesOfRenamedFolder(ProcessHelper& ph, const RenameJob& job);
}  // namespace backup_detail
