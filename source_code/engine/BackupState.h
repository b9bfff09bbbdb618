#pragma once
// Automatic backup's own state: the live folder watchers with the guard
// thread that ends those whose queue or task went away (it looks when told
// to, never on a clock), and the change
// times of the files whose backup row finished. One instance, owned by
// ProcessHelper; reset() at every engine stop ends the guard thread (joined,
// never left running) and puts the state back to its first one.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/win/FolderWatcher.h"

class BackupState {
public:
    // What the guard thread asks of the engine and the store.
    struct WatcherChecks {
        std::function<bool(int queueId)> queueStopped;
        std::function<bool(int backupId)> taskExists;
    };
    explicit BackupState(WatcherChecks checks);
    // Ends the guard thread and joins it.
    ~BackupState();
    BackupState(const BackupState&) = delete;
    BackupState& operator=(const BackupState&) = delete;

    // ----- folder watchers, one per backup task --------------------------
    // A new stamp for a watcher start (BackupJob::stamp).
    std::uint64_t startStamp();
    // Registers the watcher of a task (one queue per task); false when the
    // start (its stamp) is older than the last stop of that watcher or of
    // all of them. The guard thread runs while any watcher lives.
    bool registerWatcher(int backupId, int queueId, std::uint64_t stamp,
                         const std::shared_ptr<FolderWatcher>& watcher);
    void unregisterWatcher(int backupId, const FolderWatcher* watcher);
    // The guard looks again at every watcher's queue and task: called when
    // the engine stopped its queues or a task may have been deleted.
    void recheck();
    // Ends the task's watcher at once; starts stamped before are void.
    void stopWatcher(int backupId);
    // Ends every watcher; starts stamped before are void.
    void stopAllWatchers();
    bool watcherRunning(int backupId) const;
    std::size_t watcherCount() const;

    // ----- what the watchers saw, for the scans ---------------------------
    // A task's watcher has seen every change since a complete scan when it
    // watches its folder and a scan walked the whole tree after its last gap
    // (the folder just opened, or events lost). Files that were there before
    // that gap and that the store has no row for were then moved inside the
    // folder, which the watcher reports (a renamed folder becomes a rename on
    // the device): a scan leaves them to it.
    enum class WatchState { Opening, Watching, Ended };
    struct ScanWalk {
        bool catchUp = true;       // false: leave files older than sinceNs to the watcher
        std::uint64_t since = 0;   // the watcher's last gap when the walk began (0: none watching)
        std::int64_t sinceNs = 0;  // that gap as a file change time
    };
    // Changes may have been missed up to `sinceNs` (a file change time), or
    // from now on while the folder is being opened again.
    void markWatchGap(int backupId, WatchState state, std::int64_t sinceNs);
    // Waits up to `openingWait` for a watcher that is opening the folder.
    ScanWalk beginScanWalk(int backupId, std::chrono::milliseconds openingWait);
    // A complete walk that began while the watcher watched covers its gap.
    void endScanWalk(int backupId, const ScanWalk& walk, bool complete);
    bool watchCovered(int backupId) const;

    // ----- change times of finished backup rows --------------------------
    // The status-change time each file had when its backup row of the task
    // last finished in this engine run; none for a file not recorded.
    std::vector<std::optional<std::int64_t>> backedUpChangeTimes(const std::string& deviceId, int backupId,
                                                                 const std::vector<std::wstring>& files) const;
    // Returns what was remembered for the file before, if anything.
    std::optional<std::int64_t> rememberBackedUp(const std::string& deviceId, int backupId, const std::wstring& file,
                                                 std::int64_t changeTimeNs);
    // Puts back what rememberBackedUp returned (nothing: forgets the file).
    void restoreBackedUp(const std::string& deviceId, int backupId, const std::wstring& file,
                         std::optional<std::int64_t> previous);
    // The records of the files below `oldFolder` move below `newFolder`.
    void moveBackedUp(const std::string& deviceId, int backupId, const std::wstring& oldFolder,
                      const std::wstring& newFolder);

    // ----- folder renames against rows being sent -------------------------
    // Held while a renamed folder's device rename is asked for and its rows
    // and records follow it, and while a sent backup row is checked and
    // finished: a row then ends finished either before the rename is asked
    // for (the device renames the folder with the file in it) or after its
    // row followed (and is sent again from the new place).
    std::mutex& folderFollowLock() { return followLock_; }

    // Ends every watcher and the guard thread (joined), voids every start
    // stamped before and forgets the change times. Called with no watcher
    // worker left (engine stop).
    void reset();

private:
    struct WatcherEntry {
        int queueId = 0;
        std::shared_ptr<FolderWatcher> watcher;
    };
    struct WatchCoverage {
        WatchState state = WatchState::Ended;
        std::uint64_t since = 0;  // serial of the last moment changes may have been missed
        bool covered = false;     // a complete scan walked the tree after that moment
        std::int64_t sinceNs = 0;  // that moment as a file change time
    };
    using FileKey = std::tuple<std::string, int, std::wstring>;

    void guardLoop();
    // Asks the guard thread to end and joins it (not under watchersLock_).
    void endGuard();

    const WatcherChecks checks_;

    // guards live_, stamp_, allStoppedAt_, stoppedAt_, guardRunning_,
    // guardEnding_, recheck_ and guard_
    mutable std::mutex watchersLock_;
    std::condition_variable guardWake_;  // waited on under watchersLock_
    std::map<int, WatcherEntry> live_;
    // Stamps only grow, also over a reset: a start stamped before a stop
    // stays void after it.
    std::uint64_t stamp_ = 0;
    std::uint64_t allStoppedAt_ = 0;
    std::map<int, std::uint64_t> stoppedAt_;
    std::map<int, WatchCoverage> coverage_;
    std::uint64_t gapSerial_ = 0;
    bool guardRunning_ = false;  // the guard thread has not yet decided to end
    bool guardEnding_ = false;   // reset or destruction asked it to end
    bool recheck_ = false;       // the guard is to look again
    std::thread guard_;          // joined before a new one starts, at reset and at destruction

    std::mutex followLock_;  // see folderFollowLock(); taken before any store lock

    mutable std::mutex timesLock_;  // guards times_
    std::map<FileKey, std::int64_t> times_;
};
