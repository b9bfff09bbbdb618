// Files a backup watcher saw written but not closed: held back until they
// settle, so a file kept open by its writer is backed up once, after its
// last write, and not at every write.

#include <algorithm>

#include "engine/Backup.h"

namespace backup_detail {

void SettlingFiles::forgetBelow(const std::string& path) {
    waiting_.erase(path);
    const std::string prefix = path + "/";
    for (auto it = waiting_.lower_bound(prefix); it != waiting_.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = waiting_.erase(it);
}

void SettlingFiles::take(std::vector<FolderChange>& changes, Clock::time_point now) {
    std::vector<FolderChange> kept;
    kept.reserve(changes.size());
    // Files still being written inside a renamed folder go on waiting under
    // their new names: their paths below the folder, from its old-name
    // record to its new-name record.
    std::vector<std::pair<std::string, Clock::time_point>> inRenamedFolder;
    for (FolderChange& c : changes) {
        switch (c.action) {
        case FolderChangeAction::Written:
            waiting_[c.path] = now;
            continue;
        case FolderChangeAction::RenamedOldName:
            inRenamedFolder.clear();
            if (c.isFolder) {
                const std::string from = c.path + "/";
                for (auto it = waiting_.lower_bound(from);
                     it != waiting_.end() && it->first.compare(0, from.size(), from) == 0; ++it)
                    inRenamedFolder.emplace_back(it->first.substr(from.size()), it->second);
            }
            forgetBelow(c.path);
            break;
        case FolderChangeAction::RenamedNewName:
            forgetBelow(c.path);
            if (c.isFolder)
                for (auto& [rel, at] : inRenamedFolder) waiting_[c.path + "/" + rel] = at;
            inRenamedFolder.clear();
            break;
        case FolderChangeAction::Removed:
            forgetBelow(c.path);
            break;
        default:
            waiting_.erase(c.path);
            break;
        }
        kept.push_back(std::move(c));
    }
    changes.swap(kept);
}

void SettlingFiles::takeSettled(std::vector<FolderChange>& out, Clock::time_point now) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (now - it->second < quiet_) {
            ++it;
            continue;
        }
        FolderChange c;
        c.action = FolderChangeAction::Modified;
        c.path = it->first;
        out.push_back(std::move(c));
        it = waiting_.erase(it);
    }
}

int SettlingFiles::msUntilNext(Clock::time_point now) const {
    if (waiting_.empty()) return -1;
    Clock::time_point first = waiting_.begin()->second;
    for (const auto& [path, at] : waiting_) first = std::min(first, at);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first + quiet_ - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

}  // namespace backup_detail
