// Live backup watchers, their guard thread, and the change times of the
// files backed up.

#include "engine/BackupState.h"
#include "platform/win/WinThread.h"

#include <chrono>

BackupState::BackupState(WatcherChecks checks) : checks_(std::move(checks)) {}

// Stopping every watcher first and then ending and joining the guard means the guard thread is no
// longer running when the members are destroyed.
BackupState::~BackupState() {
    stopAllWatchers();
    endGuard();
}

// Runs while any watcher lives and sleeps until told to look: a new
// watcher, a stop of the engine's queues (stop-all waits for every worker,
// and a watcher would otherwise stay blocked in its wait) or a recheck asked
// for; each look ends the watchers of stopped queues and of deleted tasks
// (a delete through the task operations stops its watcher at once).
void BackupState::guardLoop() {
    // Each pass copies the live watchers under the lock and asks taskExists only after releasing
    // it, so other users of watchersLock_ are not held up by those checks; the copied shared_ptrs
    // keep a watcher alive if it is unregistered meanwhile.
    for (;;) {
        std::vector<std::pair<int, std::shared_ptr<FolderWatcher>>> check;
        {
            std::unique_lock<std::mutex> lk(watchersLock_);
            if (live_.empty() || guardEnding_) {
                guardRunning_ = false;
                return;
            }
            // Cleared before the look, so a recheck asked for while the task checks run leaves
            // recheck_ set and makes the wait below return at once for another pass.
            recheck_ = false;
            for (auto& [id, entry] : live_) {
                if (checks_.queueStopped(entry.queueId)) entry.watcher->stop();
                check.emplace_back(id, entry.watcher);
            }
        }
        for (auto& [id, watcher] : check)
            if (!checks_.taskExists(id)) watcher->stop();
        std::unique_lock<std::mutex> lk(watchersLock_);
        // Also wakes when live_ empties, so the top of the loop sees it, sets guardRunning_ false
        // and the thread returns.
        guardWake_.wait(lk, [this] { return guardEnding_ || recheck_ || live_.empty(); });
    }
}

void BackupState::recheck() {
    {
        std::lock_guard<std::mutex> g(watchersLock_);
        recheck_ = true;
    }
    guardWake_.notify_all();
}

// guard_ is moved out under the lock and joined outside it, because the guard needs watchersLock_
// to see guardEnding_ and return, so a join under the lock would never finish; while guardEnding_
// is set registerWatcher refuses every start, and clearing it afterwards lets later starts
// through.
void BackupState::endGuard() {
    std::thread ending;
    {
        std::lock_guard<std::mutex> g(watchersLock_);
        guardEnding_ = true;
        ending = std::move(guard_);
    }
    guardWake_.notify_all();
    if (ending.joinable()) ending.join();
    std::lock_guard<std::mutex> g(watchersLock_);
    guardEnding_ = false;
}

// Start stamps and stop stamps share this one counter, so their order is the order in which they
// were taken.
std::uint64_t BackupState::startStamp() {
    std::lock_guard<std::mutex> g(watchersLock_);
    return ++stamp_;
}

bool BackupState::registerWatcher(int backupId, int queueId, std::uint64_t stamp,
                                  const std::shared_ptr<FolderWatcher>& watcher) {
    std::lock_guard<std::mutex> g(watchersLock_);
    auto stopped = stoppedAt_.find(backupId);
    // A start is void when it is not newer than the last stop: for example, startStamp gives 7,
    // stopWatcher then records 8, and registering with stamp 7 returns false.
    if (guardEnding_ || stamp <= allStoppedAt_ || (stopped != stoppedAt_.end() && stamp <= stopped->second))
        return false;
    live_[backupId] = WatcherEntry{queueId, watcher};
    // A new watcher begins in Opening with a fresh serial, so a scan waiting in beginScanWalk
    // holds until markWatchGap reports it watching, and no earlier walk counts as covering it.
    coverage_[backupId] = WatchCoverage{WatchState::Opening, ++gapSerial_, false, 0};
    // The guard looks at the new watcher's queue and task too.
    recheck_ = true;
    guardWake_.notify_all();
    if (!guardRunning_) {
        // The guard thread before (if any) decided to end under this lock
        // and takes it no more: joining it here waits for nothing.
        if (guard_.joinable()) guard_.join();
        guardRunning_ = true;
        guard_ = std::thread([this] {
            NameThisThread("backup-guard");
            guardLoop();
        });
    }
    return true;
}

void BackupState::unregisterWatcher(int backupId, const FolderWatcher* watcher) {
    std::lock_guard<std::mutex> g(watchersLock_);
    auto it = live_.find(backupId);
    // Only the watcher registered now is removed, so a stale watcher of the same task that ends
    // late leaves a newer one in place.
    if (it != live_.end() && it->second.watcher.get() == watcher) {
        live_.erase(it);
        coverage_[backupId] = WatchCoverage{WatchState::Ended, ++gapSerial_, false, 0};
    }
    // Wakes the guard so it ends once live_ is empty, and wakes scan walks waiting for this task
    // to leave Opening.
    guardWake_.notify_all();
}

void BackupState::markWatchGap(int backupId, WatchState state, std::int64_t sinceNs) {
    std::lock_guard<std::mutex> g(watchersLock_);
    // Every gap takes a new serial and clears covered, so a walk that began before the gap no
    // longer matches in endScanWalk.
    coverage_[backupId] = WatchCoverage{state, ++gapSerial_, false, sinceNs};
    guardWake_.notify_all();
}

BackupState::ScanWalk BackupState::beginScanWalk(int backupId, std::chrono::milliseconds openingWait) {
    std::unique_lock<std::mutex> lk(watchersLock_);
    auto state = [&] {
        auto it = coverage_.find(backupId);
        return it == coverage_.end() ? WatchState::Ended : it->second.state;
    };
    // Returns as soon as the state leaves Opening; after openingWait it goes on with whatever
    // state holds, and a task with no coverage entry counts as Ended.
    guardWake_.wait_for(lk, openingWait, [&] { return state() != WatchState::Opening; });
    // Without a watching watcher the scan must catch up on everything, and since 0 marks that this
    // walk can cover no gap.
    if (state() != WatchState::Watching) return ScanWalk{true, 0, 0};
    const WatchCoverage& c = coverage_[backupId];
    // Example: gap serial 6, not yet covered, gives catchUp true and since 6; a later complete
    // endScanWalk with since 6 sets covered, so the next walk gets catchUp false.
    return ScanWalk{!c.covered, c.since, c.sinceNs};
}

void BackupState::endScanWalk(int backupId, const ScanWalk& walk, bool complete) {
    if (!complete || walk.since == 0) return;
    std::lock_guard<std::mutex> g(watchersLock_);
    auto it = coverage_.find(backupId);
    // A gap marked during the walk moved since (say from 6 to 7), so this walk proves nothing and
    // covered stays false.
    if (it != coverage_.end() && it->second.state == WatchState::Watching && it->second.since == walk.since)
        it->second.covered = true;
}

bool BackupState::watchCovered(int backupId) const {
    std::lock_guard<std::mutex> g(watchersLock_);
    auto it = coverage_.find(backupId);
    return it != coverage_.end() && it->second.state == WatchState::Watching && it->second.covered;
}

void BackupState::stopWatcher(int backupId) {
    std::lock_guard<std::mutex> g(watchersLock_);
    // Recorded even when no watcher is live, so a start stamped earlier that registers later is
    // still refused.
    stoppedAt_[backupId] = ++stamp_;
    auto it = live_.find(backupId);
    if (it != live_.end()) it->second.watcher->stop();
}

void BackupState::stopAllWatchers() {
    std::lock_guard<std::mutex> g(watchersLock_);
    // Voids every start stamped before this call, including registrations that have not happened
    // yet.
    allStoppedAt_ = ++stamp_;
    for (auto& [id, entry] : live_) entry.watcher->stop();
}

bool BackupState::watcherRunning(int backupId) const {
    std::lock_guard<std::mutex> g(watchersLock_);
    return live_.count(backupId) != 0;
}

std::size_t BackupState::watcherCount() const {
    std::lock_guard<std::mutex> g(watchersLock_);
    return live_.size();
}

std::vector<std::optional<std::int64_t>> BackupState::backedUpChangeTimes(
    const std::string& deviceId, int backupId, const std::vector<std::wstring>& files) const {
    std::vector<std::optional<std::int64_t>> out;
    out.reserve(files.size());
    std::lock_guard<std::mutex> g(timesLock_);
    for (const std::wstring& f : files) {
        auto it = times_.find(std::make_tuple(deviceId, backupId, f));
        out.push_back(it == times_.end() ? std::nullopt : std::optional<std::int64_t>(it->second));
    }
    return out;
}

std::optional<std::int64_t> BackupState::rememberBackedUp(const std::string& deviceId, int backupId,
                                                          const std::wstring& file, std::int64_t changeTimeNs) {
    std::lock_guard<std::mutex> g(timesLock_);
    std::optional<std::int64_t> previous;
    // try_emplace inserts only for a new key; otherwise the old time is returned and overwritten,
    // so restoreBackedUp can put it back.
    auto [it, added] = times_.try_emplace(std::make_tuple(deviceId, backupId, file), changeTimeNs);
    if (!added) {
        previous = it->second;
        it->second = changeTimeNs;
    }
    return previous;
}

void BackupState::restoreBackedUp(const std::string& deviceId, int backupId, const std::wstring& file,
                                  std::optional<std::int64_t> previous) {
    std::lock_guard<std::mutex> g(timesLock_);
    const auto key = std::make_tuple(deviceId, backupId, file);
    // An empty previous means the file had no record before, so undoing erases it.
    if (previous)
        times_[key] = *previous;
    else
        times_.erase(key);
}

void BackupState::moveBackedUp(const std::string& deviceId, int backupId, const std::wstring& oldFolder,
                               const std::wstring& newFolder) {
    // The added '/' keeps a sibling whose name merely begins with oldFolder from matching; a
    // record for oldFolder itself is not moved.
    const std::wstring prefix = oldFolder + L"/";
    std::lock_guard<std::mutex> g(timesLock_);
    std::vector<std::pair<std::wstring, std::int64_t>> moved;
    for (auto it = times_.begin(); it != times_.end();) {
        const auto& [device, backup, file] = it->first;
        if (device == deviceId && backup == backupId && file.compare(0, prefix.size(), prefix) == 0) {
            // Moved entries are collected and reinserted after the loop, so an insert never meets
            // the iteration, e.g. when newFolder lies below oldFolder; oldFolder L"a", newFolder
            // L"b" and file L"a/x/f" give L"b/x/f".
            moved.emplace_back(newFolder + L"/" + file.substr(prefix.size()), it->second);
            it = times_.erase(it);
        } else {
            ++it;
        }
    }
    // A record already at the new path is overwritten by the moved one.
    for (auto& [file, time] : moved) times_[std::make_tuple(deviceId, backupId, std::move(file))] = time;
}

void BackupState::reset() {
    stopAllWatchers();
    endGuard();
    {
        std::lock_guard<std::mutex> g(watchersLock_);
        live_.clear();
        stoppedAt_.clear();
        coverage_.clear();
        // stamp_ is not reset, so stamps keep growing and a start stamped before this reset stays
        // void.
        allStoppedAt_ = ++stamp_;
    }
    std::lock_guard<std::mutex> g(timesLock_);
    times_.clear();
}
