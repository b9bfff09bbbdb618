// The file tree of a simulated device.
#include "peers/SimFileTree.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "peers/SimCrypto.h"
#include "peers/SimFilesEndpoints.h"

namespace qmsim {

// Holds all tree contents behind the owning SimFileTree's mutex: labels and files keyed by numeric
// id, and PC items keyed by full path. Ids come from counters that only increase, so they are
// never reused; label ids start at 100, above the fixed labels 0 to 2.
struct SimFileTree::Data {
    long long clock = 1700000000;
    long long nextLabelId = 100;
    long long nextFileId = 5000;
    std::map<long long, SimLabelNode> labels;
    std::map<long long, SimFileNode> files;
    std::map<std::string, SimPcNode> pc;

    // A nonzero time is used as given. Zero takes the simulated clock and advances it by 60, so
    // successive stamps increase: 1700000000, then 1700000060.
    long long stamp(long long time) {
        if (time != 0) {
            return time;
        }
        long long t = clock;
        clock += 60;
        return t;
    }

    // True when `candidate` is `label` or lies below it.
    bool isBelow(long long candidate, long long label) const {
        // A label can have several parents, so the walk follows every parent chain upward. The
        // seen set stops repeated visits where chains meet.
        std::set<long long> seen;
        std::vector<long long> todo{candidate};
        while (!todo.empty()) {
            long long cur = todo.back();
            todo.pop_back();
            if (cur == label) {
                return true;
            }
            if (!seen.insert(cur).second) {
                continue;
            }
            auto it = labels.find(cur);
            if (it != labels.end()) {
                todo.insert(todo.end(), it->second.parents.begin(), it->second.parents.end());
            }
        }
        return false;
    }

    void dropLabel(long long id) {
        // Children filed only here go too; others just lose this parent.
        std::vector<long long> childLabels;
        for (auto& [cid, l] : labels) {
            if (std::find(l.parents.begin(), l.parents.end(), id) != l.parents.end()) {
                childLabels.push_back(cid);
            }
        }
        for (long long cid : childLabels) {
            auto it = labels.find(cid);
            if (it == labels.end()) {
                continue;
            }
            auto& ps = it->second.parents;
            ps.erase(std::remove(ps.begin(), ps.end(), id), ps.end());
            if (ps.empty()) {
                dropLabel(cid);
            }
        }
        for (auto it = files.begin(); it != files.end();) {
            auto& ls = it->second.labels;
            bool had = std::find(ls.begin(), ls.end(), id) != ls.end();
            ls.erase(std::remove(ls.begin(), ls.end(), id), ls.end());
            // had keeps files that never carried this label, even when their label list is already
            // empty.
            if (had && ls.empty()) {
                it = files.erase(it);
            } else {
                ++it;
            }
        }
        labels.erase(id);
    }

    // Makes a deep copy. The label gets a new id and the single parent toParent, its child labels
    // are copied recursively beneath the copy, and every file filed directly under the source is
    // copied into the new label only. A file filed under two labels of the subtree is copied once
    // for each.
    long long copyLabelInto(long long id, long long toParent) {
        const SimLabelNode src = labels.at(id);
        SimLabelNode copy = src;
        copy.id = nextLabelId++;
        copy.parents = {toParent};
        copy.createdTime = copy.updatedTime = stamp(0);
        labels[copy.id] = copy;
        std::vector<long long> kids;
        for (auto& [cid, l] : labels) {
            if (cid != copy.id && std::find(l.parents.begin(), l.parents.end(), id) != l.parents.end()) {
                kids.push_back(cid);
            }
        }
        for (long long cid : kids) {
            copyLabelInto(cid, copy.id);
        }
        std::vector<long long> fs;
        for (auto& [fid, f] : files) {
            if (std::find(f.labels.begin(), f.labels.end(), id) != f.labels.end()) {
                fs.push_back(fid);
            }
        }
        for (long long fid : fs) {
            SimFileNode f = files.at(fid);
            f.id = nextFileId++;
            f.labels = {copy.id};
            files[f.id] = f;
        }
        return copy.id;
    }

    // A path is under a root when it equals the root or starts with the root plus a backslash; a
    // root that already ends in a backslash is used as the prefix unchanged. For example, root
    // "D:\Data" admits "D:\Data\a" but not "D:\Database".
    bool pcUnderRoot(const std::string& path) const {
        for (auto& [p, n] : pc) {
            if (!n.root) {
                continue;
            }
            if (path == p) {
                return true;
            }
            std::string prefix = p.back() == '\\' ? p : p + "\\";
            if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    }

    // Creates the folder at `path` and any missing folders above it.
    bool ensurePcFolder(const std::string& path, long long time) {
        // An existing item answers with its folder flag, so a file at the path blocks creating a
        // folder there. Otherwise the parent is ensured first, recursing up to an existing folder
        // or root; a path outside every root, or one with no parent, fails.
        auto it = pc.find(path);
        if (it != pc.end()) {
            return it->second.folder;
        }
        if (!pcUnderRoot(path)) {
            return false;
        }
        std::string parent = SimFileTree::pcParent(path);
        if (parent.empty() || !ensurePcFolder(parent, time)) {
            return false;
        }
        SimPcNode n;
        n.path = path;
        n.name = SimFileTree::pcName(path);
        n.folder = true;
        n.createTime = n.modifyTime = n.visitTime = stamp(time);
        pc[path] = n;
        return true;
    }

    // Same prefix rule as pcUnderRoot, against one folder: "C:\a" covers "C:\a\b" but not "C:\ab".
    // An empty folder covers every non-empty path.
    static bool isAtOrBelow(const std::string& path, const std::string& folder) {
        if (path == folder) {
            return true;
        }
        std::string prefix = folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
        return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
    }
};

// Only a hardware tree starts with labels: 0 with no parent, and 1 and 2 filed under 0, all with
// one stamp. A PC-hosted tree starts empty and gets its roots from addPcRoot.
SimFileTree::SimFileTree(SimDeviceKind kind) : kind_(kind), data_(std::make_unique<Data>()) {
    if (kind_ == SimDeviceKind::Hardware) {
        long long t = data_->stamp(0);
        data_->labels[0] = SimLabelNode{0, "全部", 0, t, t, {}};
        data_->labels[1] = SimLabelNode{1, "私人空间", 2, t, t, {0}};
        data_->labels[2] = SimLabelNode{2, "共享空间", 3, t, t, {0}};
    }
}

long long SimFileTree::nextTime() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_->stamp(0);
}

// Returns -1 when the parent does not exist. A time of 0 takes the next simulated clock stamp.
long long SimFileTree::addLabel(long long parent, const std::string& name, int type, long long time) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!data_->labels.count(parent)) {
        return -1;
    }
    SimLabelNode l;
    l.id = data_->nextLabelId++;
    l.name = name;
    l.type = type;
    l.createdTime = l.updatedTime = data_->stamp(time);
    l.parents = {parent};
    data_->labels[l.id] = l;
    return l.id;
}

// Returns an existing child of parent with the same name before creating a new one of type 1, so
// repeated calls give the same id. created tells which happened, and is false on failure.
long long SimFileTree::findOrAddLabel(long long parent, const std::string& name, bool* created) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (created) *created = false;
    if (!data_->labels.count(parent)) {
        return -1;
    }
    for (auto& [id, l] : data_->labels) {
        if (l.name == name && std::find(l.parents.begin(), l.parents.end(), parent) != l.parents.end()) {
            return id;
        }
    }
    SimLabelNode l;
    l.id = data_->nextLabelId++;
    l.name = name;
    l.type = 1;
    l.createdTime = l.updatedTime = data_->stamp(0);
    l.parents = {parent};
    data_->labels[l.id] = l;
    if (created) *created = true;
    return l.id;
}

// Refused for label 0, for a parent the label already has, and for a parent that is the label
// itself or lies below it, which would make a cycle.
bool SimFileTree::addLabelParent(long long label, long long parent) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->labels.find(label);
    if (it == data_->labels.end() || !data_->labels.count(parent) || label == 0) {
        return false;
    }
    auto& ps = it->second.parents;
    if (std::find(ps.begin(), ps.end(), parent) != ps.end() || data_->isBelow(parent, label)) {
        return false;
    }
    ps.push_back(parent);
    return true;
}

// md5 is computed once from bytes. The created, updated and shooting times all share one stamp.
long long SimFileTree::addFile(long long label, const std::string& name, const SimBytes& bytes, long long time) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!data_->labels.count(label)) {
        return -1;
    }
    SimFileNode f;
    f.id = data_->nextFileId++;
    f.name = name;
    f.bytes = bytes;
    f.md5 = bytes.md5();
    f.createdTime = f.updatedTime = f.shootingTime = data_->stamp(time);
    f.labels = {label};
    data_->files[f.id] = f;
    return f.id;
}

bool SimFileTree::addFileLabel(long long file, long long label) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->files.find(file);
    if (it == data_->files.end() || !data_->labels.count(label)) {
        return false;
    }
    auto& ls = it->second.labels;
    if (std::find(ls.begin(), ls.end(), label) != ls.end()) {
        return false;
    }
    ls.push_back(label);
    return true;
}

// Recomputes md5 and moves the updated time forward, keeping the created and shooting times.
bool SimFileTree::setFileBytes(long long file, const SimBytes& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->files.find(file);
    if (it == data_->files.end()) {
        return false;
    }
    it->second.bytes = bytes;
    it->second.md5 = bytes.md5();
    it->second.updatedTime = data_->stamp(0);
    return true;
}

bool SimFileTree::setFileThumbnail(long long file, const std::string& thumbBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->files.find(file);
    if (it == data_->files.end()) {
        return false;
    }
    it->second.thumb = thumbBytes;
    it->second.thumbUploaded = true;
    return true;
}

bool SimFileTree::renameLabel(long long label, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->labels.find(label);
    if (it == data_->labels.end()) {
        return false;
    }
    it->second.name = name;
    it->second.updatedTime = data_->stamp(0);
    return true;
}

bool SimFileTree::renameFile(long long file, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->files.find(file);
    if (it == data_->files.end()) {
        return false;
    }
    it->second.name = name;
    it->second.updatedTime = data_->stamp(0);
    return true;
}

// Labels 0 to 2 are never removed. Removal cascades through dropLabel to children and files that
// are filed only here.
bool SimFileTree::removeLabel(long long label) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (label <= 2 || !data_->labels.count(label)) {
        return false;
    }
    data_->dropLabel(label);
    return true;
}

// Takes a file out of every label at once. The labels themselves are not touched.
bool SimFileTree::removeFile(long long file) {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_->files.erase(file) > 0;
}

// Replaces one parent link, and fromParent must be a current parent. If toParent is already a
// parent, the fromParent link is simply dropped so no parent appears twice. Moving a label into
// itself or below itself is refused.
bool SimFileTree::moveLabel(long long label, long long fromParent, long long toParent) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->labels.find(label);
    if (it == data_->labels.end() || !data_->labels.count(toParent) || data_->isBelow(toParent, label)) {
        return false;
    }
    auto& ps = it->second.parents;
    auto pos = std::find(ps.begin(), ps.end(), fromParent);
    if (pos == ps.end()) {
        return false;
    }
    if (std::find(ps.begin(), ps.end(), toParent) != ps.end()) {
        ps.erase(pos);
    } else {
        *pos = toParent;
    }
    return true;
}

// Same link replacement as moveLabel. Files have no children, so no cycle check is needed.
bool SimFileTree::moveFile(long long file, long long fromLabel, long long toLabel) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->files.find(file);
    if (it == data_->files.end() || !data_->labels.count(toLabel)) {
        return false;
    }
    auto& ls = it->second.labels;
    auto pos = std::find(ls.begin(), ls.end(), fromLabel);
    if (pos == ls.end()) {
        return false;
    }
    if (std::find(ls.begin(), ls.end(), toLabel) != ls.end()) {
        ls.erase(pos);
    } else {
        *pos = toLabel;
    }
    return true;
}

// The copy keeps name, bytes, md5, thumbnail and shooting time. It gets a new id, only toLabel as
// its label, and fresh created and updated times.
long long SimFileTree::copyFile(long long file, long long toLabel) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->files.find(file);
    if (it == data_->files.end() || !data_->labels.count(toLabel)) {
        return -1;
    }
    SimFileNode f = it->second;
    f.id = data_->nextFileId++;
    f.labels = {toLabel};
    f.createdTime = f.updatedTime = data_->stamp(0);
    data_->files[f.id] = f;
    return f.id;
}

// Copying a label into itself or below itself is refused before copyLabelInto runs.
long long SimFileTree::copyLabel(long long label, long long toParent) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!data_->labels.count(label) || !data_->labels.count(toParent) || data_->isBelow(toParent, label)) {
        return -1;
    }
    return data_->copyLabelInto(label, toParent);
}

std::optional<SimLabelNode> SimFileTree::label(long long id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->labels.find(id);
    if (it == data_->labels.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<SimFileNode> SimFileTree::file(long long id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->files.find(id);
    if (it == data_->files.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Takes no lock itself: childLabels locks and returns a snapshot. The first match in ascending id
// order wins when names repeat.
std::optional<SimLabelNode> SimFileTree::findLabel(long long parent, const std::string& name) const {
    for (auto& l : childLabels(parent)) {
        if (l.name == name) {
            return l;
        }
    }
    return std::nullopt;
}

std::optional<SimFileNode> SimFileTree::findFile(long long label, const std::string& name) const {
    for (auto& f : filesIn(label)) {
        if (f.name == name) {
            return f;
        }
    }
    return std::nullopt;
}

std::vector<SimLabelNode> SimFileTree::childLabels(long long parent) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<SimLabelNode> out;
    for (auto& [id, l] : data_->labels) {
        if (std::find(l.parents.begin(), l.parents.end(), parent) != l.parents.end()) {
            out.push_back(l);
        }
    }
    return out;
}

std::vector<SimFileNode> SimFileTree::filesIn(long long label) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<SimFileNode> out;
    for (auto& [id, f] : data_->files) {
        if (std::find(f.labels.begin(), f.labels.end(), label) != f.labels.end()) {
            out.push_back(f);
        }
    }
    return out;
}

// A file counts when any of its labels is the given label or lies below it. The break keeps a file
// with several matching labels from appearing twice.
std::vector<SimFileNode> SimFileTree::filesBelow(long long label) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<SimFileNode> out;
    for (auto& [id, f] : data_->files) {
        for (long long l : f.labels) {
            if (data_->isBelow(l, label)) {
                out.push_back(f);
                break;
            }
        }
    }
    return out;
}

std::vector<SimLabelNode> SimFileTree::allLabels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<SimLabelNode> out;
    for (auto& [id, l] : data_->labels) {
        out.push_back(l);
    }
    return out;
}

std::optional<std::string> SimFileTree::readFile(long long id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->files.find(id);
    if (it == data_->files.end()) {
        return std::nullopt;
    }
    return it->second.bytes;
}

// A root's name is its whole path. Roots must be added before folders or files, because items
// outside every root are refused.
bool SimFileTree::addPcRoot(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (path.empty() || data_->pc.count(path)) {
        return false;
    }
    SimPcNode n;
    n.path = path;
    n.name = path;
    n.folder = true;
    n.root = true;
    n.createTime = n.modifyTime = n.visitTime = data_->stamp(0);
    data_->pc[path] = n;
    return true;
}

bool SimFileTree::addPcFolder(const std::string& path, long long time) {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_->ensurePcFolder(path, time);
}

// A file already at the path is overwritten with new times, while a folder there is refused.
// Missing parent folders are created with the same time.
bool SimFileTree::addPcFile(const std::string& path, const SimBytes& bytes, long long time) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto existing = data_->pc.find(path);
    if (existing != data_->pc.end() && existing->second.folder) {
        return false;
    }
    std::string parent = pcParent(path);
    if (parent.empty() || !data_->ensurePcFolder(parent, time)) {
        return false;
    }
    SimPcNode n;
    n.path = path;
    n.name = pcName(path);
    n.bytes = bytes;
    n.md5 = bytes.md5();
    n.createTime = n.modifyTime = n.visitTime = data_->stamp(time);
    data_->pc[path] = n;
    return true;
}

// Works only on an existing file. Modify and visit times move forward, and the create time stays.
bool SimFileTree::replacePcFile(const std::string& path, const SimBytes& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->pc.find(path);
    if (it == data_->pc.end() || it->second.folder) {
        return false;
    }
    it->second.bytes = bytes;
    it->second.md5 = bytes.md5();
    it->second.modifyTime = it->second.visitTime = data_->stamp(0);
    return true;
}

// Folders cannot take a thumbnail. thumbExists marks that one was set, even when the bytes are
// empty.
bool SimFileTree::setPcThumbnail(const std::string& path, const std::string& thumbBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->pc.find(path);
    if (it == data_->pc.end() || it->second.folder) {
        return false;
    }
    it->second.thumb = thumbBytes;
    it->second.thumbExists = true;
    return true;
}

// Removes the item and everything below it by path prefix. Roots cannot be removed.
bool SimFileTree::removePc(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->pc.find(path);
    if (it == data_->pc.end() || it->second.root) {
        return false;
    }
    for (auto i = data_->pc.begin(); i != data_->pc.end();) {
        if (Data::isAtOrBelow(i->first, path)) {
            i = data_->pc.erase(i);
        } else {
            ++i;
        }
    }
    return true;
}

// Refused when from is missing or a root, when to already exists or lies inside from's subtree, or
// when to's parent is not an existing folder. Every item at or below from is taken out first, then
// put back with the prefix rewritten: moving "C:\r\a" to "C:\r\b" turns "C:\r\a\x.txt" into
// "C:\r\b\x.txt".
bool SimFileTree::movePc(const std::string& from, const std::string& to) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->pc.find(from);
    if (it == data_->pc.end() || it->second.root || data_->pc.count(to) || Data::isAtOrBelow(to, from)) {
        return false;
    }
    auto parent = data_->pc.find(pcParent(to));
    if (parent == data_->pc.end() || !parent->second.folder) {
        return false;
    }
    std::vector<SimPcNode> moved;
    for (auto i = data_->pc.begin(); i != data_->pc.end();) {
        if (Data::isAtOrBelow(i->first, from)) {
            moved.push_back(i->second);
            i = data_->pc.erase(i);
        } else {
            ++i;
        }
    }
    for (auto& n : moved) {
        n.path = to + n.path.substr(from.size());
        n.name = pcName(n.path);
        data_->pc[n.path] = n;
    }
    return true;
}

// Like movePc, but the source stays, and a root may be copied because each copy has root cleared.
// Copies are gathered first and inserted after the loop, so the map is not changed while it is
// being iterated.
bool SimFileTree::copyPc(const std::string& from, const std::string& to) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->pc.find(from);
    if (it == data_->pc.end() || data_->pc.count(to) || Data::isAtOrBelow(to, from)) {
        return false;
    }
    auto parent = data_->pc.find(pcParent(to));
    if (parent == data_->pc.end() || !parent->second.folder) {
        return false;
    }
    std::vector<SimPcNode> copies;
    for (auto& [p, n] : data_->pc) {
        if (Data::isAtOrBelow(p, from)) {
            SimPcNode c = n;
            c.root = false;
            c.path = to + p.substr(from.size());
            c.name = pcName(c.path);
            copies.push_back(c);
        }
    }
    for (auto& c : copies) {
        data_->pc[c.path] = c;
    }
    return true;
}

void SimFileTree::setPcPartialDrop(std::function<bool(const std::string& path)> drop) {
    std::lock_guard<std::mutex> g(mutex_);
    pcPartialDrop_ = std::move(drop);
}

// The callback is copied under the lock and called outside it, so a callback that calls back into
// the tree does not block on the mutex this thread already holds.
bool SimFileTree::dropPcPartial(const std::string& path) const {
    std::function<bool(const std::string&)> drop;
    {
        std::lock_guard<std::mutex> g(mutex_);
        drop = pcPartialDrop_;
    }
    return drop && drop(path);
}

std::optional<SimPcNode> SimFileTree::pcItem(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->pc.find(path);
    if (it == data_->pc.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<SimPcNode> SimFileTree::pcChildren(const std::string& folder) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<SimPcNode> out;
    for (auto& [p, n] : data_->pc) {
        // Roots are left out, so listing the empty parent of "C:\" does not return the root.
        // pcRoots lists roots.
        if (!n.root && pcParent(p) == folder) {
            out.push_back(n);
        }
    }
    return out;
}

std::vector<SimPcNode> SimFileTree::pcRoots() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<SimPcNode> out;
    for (auto& [p, n] : data_->pc) {
        if (n.root) {
            out.push_back(n);
        }
    }
    return out;
}

// Only files are returned. Folders below the given folder are skipped.
std::vector<SimPcNode> SimFileTree::pcFilesBelow(const std::string& folder) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<SimPcNode> out;
    for (auto& [p, n] : data_->pc) {
        if (!n.folder && Data::isAtOrBelow(p, folder)) {
            out.push_back(n);
        }
    }
    return out;
}

std::optional<std::string> SimFileTree::readPc(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = data_->pc.find(path);
    if (it == data_->pc.end() || it->second.folder) {
        return std::nullopt;
    }
    return it->second.bytes;
}

// Adds a backslash only when the folder lacks one: "C:\" with "a" gives "C:\a", and "C:\d" with
// "a" gives "C:\d\a".
std::string SimFileTree::pcJoin(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '\\') {
        return folder + name;
    }
    return folder + "\\" + name;
}

// A trailing backslash is ignored, and a drive-only parent gets its backslash back so it matches a
// root key. "C:\a" gives "C:\", "C:\a\b\" gives "C:\a", and a path with no backslash gives "",
// which callers treat as having no parent.
std::string SimFileTree::pcParent(const std::string& path) {
    std::string p = path;
    if (p.size() > 1 && p.back() == '\\') {
        p.pop_back();
    }
    auto pos = p.rfind('\\');
    if (pos == std::string::npos) {
        return "";
    }
    std::string parent = p.substr(0, pos);
    if (parent.size() == 2 && parent[1] == ':') {
        parent += "\\";
    }
    return parent;
}

// Takes the last component, ignoring a trailing backslash: "C:\a\b\" gives "b", and a path without
// a backslash is returned whole.
std::string SimFileTree::pcName(const std::string& path) {
    std::string p = path;
    if (p.size() > 1 && p.back() == '\\') {
        p.pop_back();
    }
    auto pos = p.rfind('\\');
    return pos == std::string::npos ? p : p.substr(pos + 1);
}

namespace {

// Two process-wide maps, one keyed by device address and one by faccid, both guarded by
// gRegistryMutex. They hold weak pointers, so the registry itself does not keep a tree alive.
std::mutex gRegistryMutex;
std::map<const SimDevice*, std::weak_ptr<SimFileTree>>& registry() {
    static std::map<const SimDevice*, std::weak_ptr<SimFileTree>> map;
    return map;
}
std::map<std::string, std::weak_ptr<SimFileTree>>& registryById() {
    static std::map<std::string, std::weak_ptr<SimFileTree>> map;
    return map;
}

// Returns nullptr when the device is of the other kind. A live tree already installed on this
// device is returned without registering its endpoints again. Otherwise a new tree replaces the
// entry in both maps, and its endpoints are registered after the lock is released.
std::shared_ptr<SimFileTree> install(SimDevice& device, SimDeviceKind kind) {
    if (device.kind() != kind) {
        return nullptr;
    }
    std::shared_ptr<SimFileTree> tree;
    {
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        tree = registry()[&device].lock();
        if (tree && tree->kind() == kind) {
            return tree;
        }
        tree = std::make_shared<SimFileTree>(kind);
        registry()[&device] = tree;
        registryById()[device.faccid()] = tree;
    }
    registerSimFileEndpoints(device, tree);
    return tree;
}

}  // namespace

std::shared_ptr<SimFileTree> installHardwareFiles(SimDevice& device) {
    return install(device, SimDeviceKind::Hardware);
}

std::shared_ptr<SimFileTree> installPcFiles(SimDevice& device) {
    return install(device, SimDeviceKind::PcHosted);
}

// Null when no tree was installed for this faccid or the tree it recorded has expired.
std::shared_ptr<SimFileTree> fileTreeOfId(const std::string& faccid) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto it = registryById().find(faccid);
    return it == registryById().end() ? nullptr : it->second.lock();
}

std::shared_ptr<SimFileTree> fileTreeOf(const SimDevice& device) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto it = registry().find(&device);
    return it == registry().end() ? nullptr : it->second.lock();
}

}  // namespace qmsim
