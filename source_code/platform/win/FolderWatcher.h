#pragma once
// Folder-change notification for a whole folder tree, the stand-in for a
// folder opened for listing plus the blocking change wait over its subtree.
//
// Built on inotify: one watch per folder of the tree. Folders created or
// moved into the tree are watched at once, and what they already hold is
// reported as added, so nothing made before the watch existed is missed.
// Symbolic links are reported as items but never followed. A move inside
// the tree is one renamed pair (old name, then new name); a move out of the
// tree is a removal, a move into it an addition.
//
// read() blocks until something changes and then hands over everything the
// kernel has queued (fully drained), so a caller's worker loops on it. When
// the kernel's queue overflowed, read() says so instead of returning a
// partial batch: the caller rescans the tree. stop() ends a blocked read()
// at once from any other thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The action numbers of the standard change records.
enum class FolderChangeAction : int {
    Added = 1,
    Removed = 2,
    Modified = 3,
    RenamedOldName = 4,
    RenamedNewName = 5,
    // Written to or its attributes changed, not yet closed: its writer may
    // still hold it open. Only reported when asked for (setReportWrites).
    Written = 6,
};

struct FolderChange {
    FolderChangeAction action = FolderChangeAction::Added;
    // Relative to the watched folder, "/" between levels, the bytes of the
    // names as the file system holds them (UTF-8 in practice).
    std::string path;
    // The item was a folder (known from the event; a file otherwise).
    bool isFolder = false;

    // The relative path as wide text.
    std::wstring widePath() const;
};

enum class FolderWatchStatus {
    Changes,   // at least one change was returned
    Overflow,  // events were lost: rescan the tree (no changes returned)
    Quiet,     // the wait's time limit passed with no change
    Stopped,   // stop() was called
    RootGone,  // the watched folder was deleted, moved away or unmounted
    Failed,    // not open, or the wait itself failed (see lastError())
};

class FolderWatcher {
public:
    FolderWatcher();
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Starts watching `root` and every folder below it. False when the
    // folder cannot be watched (missing, not a folder, no access, or no
    // inotify instance left); lastError() then holds the errno value. An
    // open watcher is closed first.
    bool open(const std::filesystem::path& root);
    void close();
    bool isOpen() const { return inotifyFd_ >= 0; }
    const std::filesystem::path& root() const { return root_; }

    // Waits until something changes below the root and returns the changes
    // in the order they happened (replacing the contents of `changes`).
    // With a time limit (milliseconds, not negative), Quiet when nothing
    // changed meanwhile. Called by the one thread that owns the watcher.
    FolderWatchStatus read(std::vector<FolderChange>& changes, int timeoutMs = -1);

    // Gathering: once a change arrived, read() goes on collecting until no
    // change came for `quietMs` or `maxMs` passed since the first one (so a
    // steady trickle still comes out in batches), and returns them as one
    // batch; the two halves of a move pair wherever they fall in it. 0 (the
    // default): what the kernel has queued is returned at once.
    void setGatherWindow(int quietMs, int maxMs) {
        gatherQuietMs_ = quietMs;
        gatherMaxMs_ = maxMs;
    }

    // Also report files written without being closed (Written records, at
    // most one per file in a row). Takes effect at the next open().
    void setReportWrites(bool on) { reportWrites_ = on; }

    // Ends a blocked or later read() with Stopped. Safe from any thread
    // while the watcher exists; cannot be undone.
    void stop();
    bool stopped() const { return stopped_.load(); }

    // errno of the last failed open, wait or folder watch (0 when none).
    int lastError() const { return lastError_; }
    // Folders currently watched, the root included.
    std::size_t watchedFolderCount() const { return wdPath_.size(); }

private:
    struct PendingMove {
        std::size_t index;  // entry in the batch being built
        std::string path;
        bool isFolder;
    };
    // An entry of the batch replaced by a renamed pair has its path cleared.

    bool drain(std::vector<FolderChange>& out, bool& overflow);
    // Drains on while changes keep coming within the gather window.
    bool gather(std::vector<FolderChange>& out, bool& overflow, bool& stopSeen);
    static void push(std::vector<FolderChange>& out, FolderChangeAction action,
                     const std::string& path, bool isFolder);
    void handleEvent(int wd, std::uint32_t mask, std::uint32_t cookie, const char* name,
                     std::vector<FolderChange>& out, bool& overflow);
    void emitAdded(std::vector<FolderChange>& out, const std::string& path, bool isFolder);
    // Watches `rel` and every folder below it; with `report`, every item
    // found below it is added to `out`.
    bool watchTree(const std::string& rel, bool report, std::vector<FolderChange>* out);
    int addWatch(const std::string& rel);
    void mapWatch(int wd, const std::string& rel);
    void unmapWatch(int wd);
    void renameTree(const std::string& from, const std::string& to);
    void unwatchTree(const std::string& rel);
    void resync();
    std::string fullPath(const std::string& rel) const;
    bool waitReadable(int timeoutMs, bool& stopSeen, bool* timedOut = nullptr);

    std::filesystem::path root_;
    std::string rootText_;
    int inotifyFd_ = -1;
    int stopFd_ = -1;
    int rootWd_ = -1;
    bool rootGone_ = false;
    bool reportWrites_ = false;
    int gatherQuietMs_ = 0;
    int gatherMaxMs_ = 0;
    int lastError_ = 0;
    std::atomic<bool> stopped_{false};
    std::unordered_map<int, std::string> wdPath_;
    std::map<std::string, int> pathWd_;
    std::unordered_map<std::uint32_t, PendingMove> pendingMoves_;
    std::unordered_set<std::string> addedInBatch_;
    std::vector<char> buffer_;
};
