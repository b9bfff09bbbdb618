/*
 * Watches a folder tree with inotify and turns raw events into batches of FolderChange records
 * whose paths are relative to the root. open adds one watch per folder and fills two maps, watch
 * descriptor to relative path and back, which event handling, renames and resync keep in step.
 * read waits on the inotify descriptor and on an eventfd that stop writes, drains events through
 * handleEvent, may keep gathering while events come quickly, pairs the two halves of each move by
 * cookie, and after a queue overflow rebuilds the watches and returns Overflow with no changes.
 * The duplicate set and pending moves are cleared at each read, so only the maps and the root
 * flags carry over between reads.
 */
#include "platform/win/FolderWatcher.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/win/TextUtf8.h"

namespace {

// Names created, removed, moved and files written (one event per closed
// write, not one per write call).
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                     IN_EXCL_UNLINK;

// The kernel hands over whole events only; a large buffer lets one read
// take thousands of them.
constexpr std::size_t kReadBufferSize = 256 * 1024;

// A batch stops growing here; what is left stays queued for the next read.
constexpr std::size_t kMaxBatch = 65536;

// How long a move whose second half has not been read yet may wait for it.
constexpr int kMovePairWaitMs = 10;
// Up to 5 waits of 10 ms: an unpaired move-out holds a batch back by about 50 ms at most before it
// stays a removal.
constexpr int kMovePairWaitRounds = 5;

// The root's relative path is "", so a child of the root is just its name, with no leading slash.
std::string join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

// Checks for a '/' boundary: "a/b" is below "a", "ab" is not.
bool isSameOrBelow(const std::string& path, const std::string& top) {
    if (path.size() < top.size() || path.compare(0, top.size(), top) != 0) return false;
    return path.size() == top.size() || path[top.size()] == '/';
}

}  // namespace

std::wstring FolderChange::widePath() const {
    return qm_platform::utf8ToWide(path);
}

FolderWatcher::FolderWatcher() {
    // If eventfd fails, stopFd_ stays negative and waitReadable polls the stop flag every 200 ms
    // instead.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

FolderWatcher::~FolderWatcher() {
    close();
    if (stopFd_ >= 0) ::close(stopFd_);
}

bool FolderWatcher::open(const std::filesystem::path& root) {
    close();
    lastError_ = 0;
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        lastError_ = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        lastError_ = ENOTDIR;
        return false;
    }
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) {
        lastError_ = errno;
        return false;
    }
    root_ = root;
    rootText_ = root.string();
    while (rootText_.size() > 1 && rootText_.back() == '/') rootText_.pop_back();
    rootGone_ = false;
    buffer_.resize(kReadBufferSize);
    // The root must get a watch or open fails; the error from watchTree is put back after close.
    if (!watchTree(std::string(), false, nullptr)) {
        int err = lastError_;
        close();
        lastError_ = err;
        return false;
    }
    // watchTree returned true, so "" has an entry here.
    rootWd_ = pathWd_.at(std::string());
    return true;
}

void FolderWatcher::close() {
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    inotifyFd_ = -1;
    rootWd_ = -1;
    rootGone_ = false;
    wdPath_.clear();
    pathWd_.clear();
    pendingMoves_.clear();
    addedInBatch_.clear();
    root_.clear();
    rootText_.clear();
}

void FolderWatcher::stop() {
    stopped_.store(true);
    if (stopFd_ >= 0) {
        std::uint64_t one = 1;
        // Writing the eventfd makes it readable and wakes a poll in another thread; a failed write
        // is ignored since the flag is already set.
        ssize_t ignored = ::write(stopFd_, &one, sizeof one);
        (void)ignored;
    }
}

std::string FolderWatcher::fullPath(const std::string& rel) const {
    if (rel.empty()) return rootText_;
    // Root "/" with "etc" gives "/etc"; root "/data" gives "/data/etc".
    return rootText_ == "/" ? "/" + rel : rootText_ + "/" + rel;
}

int FolderWatcher::addWatch(const std::string& rel) {
    // The root is the folder the user chose and may be reached through a
    // link; links below it are never followed.
    std::uint32_t mask = kWatchMask | (rel.empty() ? 0u : static_cast<std::uint32_t>(IN_DONT_FOLLOW));
    // IN_MODIFY and IN_ATTRIB are only asked for when writes are reported: they come for every
    // write call.
    if (reportWrites_) mask |= IN_MODIFY | IN_ATTRIB;
    // inotify gives back the existing descriptor when the same inode is watched again, which is
    // why mapWatch handles reuse.
    int wd = ::inotify_add_watch(inotifyFd_, fullPath(rel).c_str(), mask);
    if (wd < 0) {
        lastError_ = errno;
        return -1;
    }
    mapWatch(wd, rel);
    return wd;
}

void FolderWatcher::mapWatch(int wd, const std::string& rel) {
    auto old = wdPath_.find(wd);
    // A descriptor seen again under a new path drops its old reverse entry, but only if that entry
    // still names this descriptor.
    if (old != wdPath_.end() && old->second != rel) {
        auto back = pathWd_.find(old->second);
        if (back != pathWd_.end() && back->second == wd) pathWd_.erase(back);
    }
    wdPath_[wd] = rel;
    pathWd_[rel] = wd;
}

void FolderWatcher::unmapWatch(int wd) {
    auto it = wdPath_.find(wd);
    if (it == wdPath_.end()) return;
    auto back = pathWd_.find(it->second);
    // The reverse entry may already belong to another watch after a rename or a new watch on that
    // path.
    if (back != pathWd_.end() && back->second == wd) pathWd_.erase(back);
    wdPath_.erase(it);
}

// Walks depth first with its own stack rather than recursion, and returns whether rel itself got a
// watch; failures below it do not change the result.
bool FolderWatcher::watchTree(const std::string& rel, bool report, std::vector<FolderChange>* out) {
    bool topWatched = false;
    std::vector<std::string> todo{rel};
    while (!todo.empty()) {
        std::string dir = std::move(todo.back());
        todo.pop_back();
        // Watch first, then list: whatever appears after the listing is
        // reported by the watch. A folder that cannot be watched (the watch
        // limit) still has its present items reported.
        if (addWatch(dir) >= 0) {
            if (dir == rel) topWatched = true;
        } else {
            std::error_code lec;
            const bool realFolder = std::filesystem::is_directory(std::filesystem::symlink_status(fullPath(dir), lec));
            // After a failed watch, the folder is still listed only when the watch limit ran out
            // (ENOSPC), it is a real folder and not a link, and it is not the top of a silent
            // walk; otherwise its whole subtree is skipped.
            if (lastError_ != ENOSPC || !realFolder || (dir == rel && !report)) continue;
        }
        std::error_code ec;
        std::filesystem::directory_iterator it(
            fullPath(dir), std::filesystem::directory_options::skip_permission_denied, ec);
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::error_code sec;
            // symlink_status: a link to a folder counts as no folder, so it is reported but never
            // descended.
            std::filesystem::file_status st = it->symlink_status(sec);
            if (sec) continue;
            bool isDir = std::filesystem::is_directory(st);
            std::string child = join(dir, it->path().filename().string());
            // Only a reporting walk, for a folder created or moved in, emits Added; open and
            // resync just set up watches.
            if (report && out != nullptr) emitAdded(*out, child, isDir);
            if (isDir) todo.push_back(std::move(child));
        }
    }
    return topWatched;
}

// Renames the map entries of a folder and everything below it while keeping each descriptor: from
// "a" to "b", "a/x/y" becomes "b/x/y". The kernel's watches follow the inodes, so only the names
// need changing.
void FolderWatcher::renameTree(const std::string& from, const std::string& to) {
    // Keys with one prefix are contiguous in the ordered map.
    std::vector<std::pair<std::string, int>> moved;
    auto exact = pathWd_.find(from);
    if (exact != pathWd_.end()) {
        moved.emplace_back(exact->first, exact->second);
        pathWd_.erase(exact);
    }
    // Starting at from + "/" skips siblings such as "a-b" that sort between "a" and its children;
    // the loop stops at the first key not below from.
    for (auto it = pathWd_.lower_bound(from + "/"); it != pathWd_.end() && isSameOrBelow(it->first, from);) {
        moved.emplace_back(it->first, it->second);
        it = pathWd_.erase(it);
    }
    for (auto& [path, wd] : moved) {
        std::string renamed = to + path.substr(from.size());
        wdPath_[wd] = renamed;
        pathWd_[renamed] = wd;
    }
}

void FolderWatcher::unwatchTree(const std::string& rel) {
    std::vector<int> gone;
    auto it = pathWd_.find(rel);
    if (it != pathWd_.end()) gone.push_back(it->second);
    for (it = pathWd_.lower_bound(rel + "/"); it != pathWd_.end() && isSameOrBelow(it->first, rel); ++it)
        gone.push_back(it->second);
    for (int wd : gone) {
        // The root's watch is never removed here, even when rel names it.
        if (wd == rootWd_) continue;
        ::inotify_rm_watch(inotifyFd_, wd);
        unmapWatch(wd);
    }
}

void FolderWatcher::resync() {
    // Events were lost, so folders made meanwhile may be unwatched and moved
    // ones known under old names: rebuild the map from the tree as it is.
    std::unordered_map<int, std::string> old;
    old.swap(wdPath_);
    pathWd_.clear();
    pendingMoves_.clear();
    if (!watchTree(std::string(), false, nullptr)) {
        // A root that can no longer be watched makes the next read return RootGone.
        rootGone_ = true;
    } else {
        rootWd_ = pathWd_.at(std::string());
    }
    // Only descriptors the new walk did not hand out again are removed from the kernel.
    for (const auto& [wd, path] : old)
        if (wdPath_.find(wd) == wdPath_.end()) ::inotify_rm_watch(inotifyFd_, wd);
}

void FolderWatcher::push(std::vector<FolderChange>& out, FolderChangeAction action,
                         const std::string& path, bool isFolder) {
    FolderChange c;
    c.action = action;
    c.path = path;
    c.isFolder = isFolder;
    out.push_back(std::move(c));
}

void FolderWatcher::emitAdded(std::vector<FolderChange>& out, const std::string& path, bool isFolder) {
    // A new folder's listing and the watch on it can both report an item.
    if (!addedInBatch_.insert(path).second) return;
    push(out, FolderChangeAction::Added, path, isFolder);
}

void FolderWatcher::handleEvent(int wd, std::uint32_t mask, std::uint32_t cookie, const char* name,
                                std::vector<FolderChange>& out, bool& overflow) {
    // Events were lost; read drops this batch and calls resync.
    if (mask & IN_Q_OVERFLOW) {
        overflow = true;
        return;
    }
    auto it = wdPath_.find(wd);
    // Events of watches no longer mapped, removed or dropped by resync, are ignored.
    if (it == wdPath_.end()) return;
    // The kernel sends IN_IGNORED once it has dropped a watch, because the folder was deleted or
    // unmounted or the watch was removed.
    if (mask & IN_IGNORED) {
        if (wd == rootWd_) rootGone_ = true;
        unmapWatch(wd);
        return;
    }
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        if (wd == rootWd_) rootGone_ = true;
        return;  // a sub-folder's own end is reported by its parent
    }
    // Events without a name concern the watched folder itself, already handled above.
    if (name == nullptr || *name == '\0') return;
    const std::string rel = join(it->second, name);
    const bool isDir = (mask & IN_ISDIR) != 0;

    if (mask & IN_CREATE) {
        emitAdded(out, rel, isDir);
        // Watches the new folder and reports what it already holds, since items made before its
        // watch existed would otherwise go unseen.
        if (isDir) watchTree(rel, true, &out);
    } else if (mask & IN_CLOSE_WRITE) {
        // Reported as a file: close-write is only handled here for names that are not folders.
        push(out, FolderChangeAction::Modified, rel, false);
    } else if (mask & (IN_MODIFY | IN_ATTRIB)) {
        if (isDir) return;
        // A run of writes to one file is one record.
        if (!out.empty() && out.back().action == FolderChangeAction::Written && out.back().path == rel) return;
        push(out, FolderChangeAction::Written, rel, false);
    } else if (mask & IN_DELETE) {
        // An item removed within the batch may be added again in that same batch and must then be
        // reported.
        addedInBatch_.erase(rel);
        push(out, FolderChangeAction::Removed, rel, isDir);
    } else if (mask & IN_MOVED_FROM) {
        // A removal unless the other half of the move shows up.
        addedInBatch_.erase(rel);
        // index marks where the Removed record sits, so a matching move-in can cancel it.
        pendingMoves_[cookie] = PendingMove{out.size(), rel, isDir};
        push(out, FolderChangeAction::Removed, rel, isDir);
    } else if (mask & IN_MOVED_TO) {
        auto p = pendingMoves_.find(cookie);
        if (p != pendingMoves_.end()) {
            PendingMove from = p->second;
            pendingMoves_.erase(p);
            // The Removed record is blanked rather than erased, so other pending indexes stay
            // valid; read drops records with an empty path.
            out[from.index].path.clear();
            push(out, FolderChangeAction::RenamedOldName, from.path, isDir);
            push(out, FolderChangeAction::RenamedNewName, rel, isDir);
            if (isDir) renameTree(from.path, rel);
        } else {
            // A move-in with no move-out seen came from outside the tree: it is a new item, and a
            // folder is watched and listed.
            emitAdded(out, rel, isDir);
            if (isDir) watchTree(rel, true, &out);
        }
    }
}

bool FolderWatcher::drain(std::vector<FolderChange>& out, bool& overflow) {
    for (;;) {
        // The descriptor is non-blocking, so the loop reads until EAGAIN, when the queue is empty.
        ssize_t n = ::read(inotifyFd_, buffer_.data(), buffer_.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            lastError_ = errno;
            return false;
        }
        if (n == 0) return true;
        const std::size_t size = static_cast<std::size_t>(n);
        std::size_t off = 0;
        // Each name follows the fixed header and is padded with NULs to ev.len; memcpy avoids
        // reading an unaligned header, and a partial event at the end stops parsing.
        while (off + sizeof(inotify_event) <= size) {
            inotify_event ev;
            std::memcpy(&ev, buffer_.data() + off, sizeof ev);
            std::size_t next = off + sizeof ev + ev.len;
            if (next > size) break;
            std::string name;
            if (ev.len > 0) {
                const char* p = buffer_.data() + off + sizeof ev;
                name.assign(p, ::strnlen(p, ev.len));
            }
            handleEvent(ev.wd, ev.mask, ev.cookie, ev.len > 0 ? name.c_str() : nullptr, out, overflow);
            off = next;
        }
        // The cap is checked only between reads, so a batch can pass kMaxBatch by up to one buffer
        // of events.
        if (out.size() >= kMaxBatch) return true;
    }
}

bool FolderWatcher::waitReadable(int timeoutMs, bool& stopSeen, bool* timedOut) {
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const nfds_t count = stopFd_ >= 0 ? 2 : 1;
    for (;;) {
        if (stopped_.load()) {
            stopSeen = true;
            return false;
        }
        // Without the eventfd the stop flag is looked at now and then.
        int wait = timeoutMs;
        // With no eventfd, a timeout of -1 or 1000 becomes a 200 ms poll, so the stop flag is
        // looked at each round.
        if (stopFd_ < 0 && (wait < 0 || wait > 200)) wait = 200;
        int r = ::poll(fds, count, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            lastError_ = errno;
            return false;
        }
        // Stop wins over pending events; the eventfd is not read here, so it stays readable and
        // each later wait sees the stop too.
        if (stopped_.load() || (count == 2 && fds[1].revents != 0)) {
            stopSeen = true;
            return false;
        }
        if (fds[0].revents & POLLIN) return true;
        if (fds[0].revents & (POLLERR | POLLNVAL | POLLHUP)) {
            lastError_ = EIO;
            return false;
        }
        // With no eventfd and no timeout, a 200 ms slice that ends quietly only loops; otherwise
        // zero means timed out.
        if (r == 0 && (timeoutMs >= 0 || stopFd_ >= 0)) {
            if (timedOut) *timedOut = timeoutMs >= 0;
            return false;
        }
    }
}

bool FolderWatcher::gather(std::vector<FolderChange>& out, bool& overflow, bool& stopSeen) {
    // With no quiet time, the first drain is the whole batch.
    if (gatherQuietMs_ <= 0) return true;
    // Gathering stops at the first quiet gap of gatherQuietMs_ or at gatherMaxMs_ in all: with 50
    // and 500, events every 20 ms keep it going until 500 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(gatherMaxMs_, 0));
    while (!overflow && out.size() < kMaxBatch) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        bool timedOut = false;
        if (!waitReadable(static_cast<int>(std::min<std::int64_t>(left, gatherQuietMs_)), stopSeen, &timedOut)) {
            if (stopSeen) return false;
            break;  // quiet; a failed wait shows again at the next read
        }
        if (!drain(out, overflow)) return false;
    }
    return true;
}

FolderWatchStatus FolderWatcher::read(std::vector<FolderChange>& changes, int timeoutMs) {
    changes.clear();
    if (stopped_.load()) return FolderWatchStatus::Stopped;
    if (inotifyFd_ < 0) return FolderWatchStatus::Failed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (rootGone_) return FolderWatchStatus::RootGone;
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Recomputed each round, so a loop in which every event is filtered out still ends at
            // the deadline.
            wait = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        }
        bool stopSeen = false, timedOut = false;
        if (!waitReadable(wait, stopSeen, &timedOut)) {
            if (stopSeen) return FolderWatchStatus::Stopped;
            return timedOut ? FolderWatchStatus::Quiet : FolderWatchStatus::Failed;
        }

        std::vector<FolderChange> out;
        bool overflow = false;
        // Duplicates and move pairs are matched within one batch only; a move split between two
        // reads becomes a removal and an addition.
        addedInBatch_.clear();
        pendingMoves_.clear();
        if (!drain(out, overflow)) return FolderWatchStatus::Failed;
        if (!gather(out, overflow, stopSeen)) return stopSeen ? FolderWatchStatus::Stopped : FolderWatchStatus::Failed;
        // The two halves of a move can fall into two reads: give the second
        // half a moment before calling the first a removal.
        for (int round = 0; round < kMovePairWaitRounds && !pendingMoves_.empty() && !overflow; ++round) {
            if (!waitReadable(kMovePairWaitMs, stopSeen)) {
                if (stopSeen) return FolderWatchStatus::Stopped;
                break;
            }
            if (!drain(out, overflow)) return FolderWatchStatus::Failed;
        }
        // Moved out of the tree: a removal; its folders are no longer ours.
        for (const auto& [cookie, move] : pendingMoves_)
            if (move.isFolder) unwatchTree(move.path);
        pendingMoves_.clear();
        addedInBatch_.clear();

        if (overflow) {
            // The batch is dropped because events were lost, so a caller has to rescan on
            // Overflow.
            resync();
            return FolderWatchStatus::Overflow;
        }
        changes.reserve(out.size());
        for (auto& c : out)
            if (!c.path.empty()) changes.push_back(std::move(c));
        // A batch left empty, for example only IN_IGNORED events, waits again instead of returning
        // no changes.
        if (!changes.empty()) return FolderWatchStatus::Changes;
    }
}
