#pragma once
// Automatic backup's own state: the live folder watchers with the guard
// thread that ends those whose queue or task went away, and the change
// times of the files whose backup row finished. One instance, owned by
// ProcessHelper; reset() at every engine stop ends the guard thread (joined,
// never left running) and puts the state back to its first one.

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
    // Ends the task's watcher at once; starts stamped before are void.
    void stopWatcher(int backupId);
    // Ends every watcher; starts stamped before are void.
    void stopAllWatchers();
    bool watcherRunning(int backupId) const;
    std::size_t watcherCount() const;

    // ----- change times of finished backup rows --------------------------
    // The status-change time each file had when its backup row of the task
    // last finished in this engine run; none for a file not recorded.
    std::vector<std::optional<std::int64_t>> backedUpChangeTimes(const std::string& deviceId, int backupId,
                                                                 const std::vector<std::wstring>& files) const;
    void rememberBackedUp(const std::string& deviceId, int backupId, const std::wstring& file,
                          std::int64_t changeTimeNs);
    // The records of the files below `oldFolder` move below `newFolder`.
    void moveBackedUp(const std::string& deviceId, int backupId, const std::wstring& oldFolder,
                      const std::wstring& newFolder);

    // Ends every watcher and the guard thread (joined), voids every start
    // stamped before and forgets the change times. Called with no watcher
    // worker left (engine stop).
    void reset();

private:
    struct WatcherEntry {
        int queueId = 0;
        std::shared_ptr<FolderWatcher> watcher;
    };
    using FileKey = std::tuple<std::string, int, std::wstring>;

    void guardLoop();
    // Asks the guard thread to end and joins it (not under watchersLock_).
    void endGuard();

    const WatcherChecks checks_;

    // guards live_, stamp_, allStoppedAt_, stoppedAt_, guardRunning_,
    // guardEnding_ and guard_
    mutable std::mutex watchersLock_;
    std::condition_variable guardWake_;  // waited on under watchersLock_
    std::map<int, WatcherEntry> live_;
    // Stamps only grow, also over a reset: a start stamped before a stop
    // stays void after it.
    std::uint64_t stamp_ = 0;
    std::uint64_t allStoppedAt_ = 0;
    std::map<int, std::uint64_t> stoppedAt_;
    bool guardRunning_ = false;  // the guard thread has not yet decided to end
    bool guardEnding_ = false;   // reset or destruction asked it to end
    std::thread guard_;          // joined before a new one starts, at reset and at destruction

    mutable std::mutex timesLock_;  // guards times_
    std::map<FileKey, std::int64_t> times_;
};
