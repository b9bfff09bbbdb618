// The files kept by a simulated device: the tree in memory, the content of
// each file in a SimBytes (shared, not copied; large content on disk).
//
// Hardware device: labels with decimal ids; "0" is the root, "1" the private
// space and "2" the shared space (both filed under "0"). A label may be filed
// under several labels; a file may be filed under several labels (mount).
// Files carry ids, names, sizes, times, the MD5 of their bytes and the bytes.
//
// PC-hosted device: shared roots ("D:\" or "D:\share") and the folders and
// files below them, named by full device paths with "\" as the separator
// ("D:\a\b.txt"). A path is the key; the parent of "D:\a" is "D:\".
//
// All functions lock the tree and return copies (content shared, not
// copied), so endpoint handlers (on the server's threads) and tests may use
// one tree at the same time.
//
//   auto hw = qmsim::installHardwareFiles(world.hardware);
//   long long photos = hw->addLabel(2, "photos");
//   long long id = hw->addFile(photos, "a.jpg", "bytes...");
//   auto pc = qmsim::installPcFiles(world.pc);
//   pc->addPcRoot("D:\\");
//   pc->addPcFile("D:\\docs\\a.txt", "hello");   // creates D:\docs
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "peers/SimBytes.h"
#include "peers/SimDevice.h"

namespace qmsim {

// One label of a hardware device.
struct SimLabelNode {
    long long id = 0;
    std::string name;
    int type = 1;                   // 2..19 and 31..39 are system labels
    long long createdTime = 0;      // seconds since 1970
    long long updatedTime = 0;
    std::vector<long long> parents; // direct parents in filing order; empty for "0"
};

// One file of a hardware device.
struct SimFileNode {
    long long id = 0;
    std::string name;
    SimBytes bytes;
    std::string md5;                // lower-case hex MD5 of bytes
    long long createdTime = 0;
    long long updatedTime = 0;
    long long shootingTime = 0;
    std::vector<long long> labels;  // labels it is filed under, in filing order
    bool inNas = true;              // "is_exists_in_nas"
    bool inThirdParty = false;      // "is_exists_in_thirty"
    bool thumbUploaded = false;     // "thumb_upload"; a thumbnail is served
    std::string thumb;              // thumbnail bytes
};

// One file or folder of a PC-hosted device.
struct SimPcNode {
    std::string path;               // full device path, "\" separated
    std::string name;               // last component (the path itself for a root)
    bool folder = false;
    bool root = false;              // a shared root (listed by getRootPath)
    SimBytes bytes;                 // files only
    std::string md5;
    long long createTime = 0;
    long long modifyTime = 0;
    long long visitTime = 0;
    bool thumbExists = false;       // "thumb_exists"; a thumbnail is served
    std::string thumb;
};

class SimFileTree {
public:
    explicit SimFileTree(SimDeviceKind kind);
    SimFileTree(const SimFileTree&) = delete;
    SimFileTree& operator=(const SimFileTree&) = delete;

    SimDeviceKind kind() const { return kind_; }

    // A device that ignores the page size: every listing and search answers
    // all its items from the offset on, whatever "limit" asked for.
    void ignorePageSize(bool ignore = true) { ignorePageSize_ = ignore; }
    bool ignoresPageSize() const { return ignorePageSize_; }
    // Entries the last listing or search answer held (the listing endpoints
    // note them), so that a test can tell what a device really sent.
    void noteListed(long long entries) const { lastListed_ = entries; }
    long long lastListed() const { return lastListed_; }
    // A device that ignores the listing offset: every listing and search
    // answers its first page, whatever "offset" asks for.
    void ignoreListingOffset(bool ignore = true) { ignoreOffset_ = ignore; }
    bool ignoresListingOffset() const { return ignoreOffset_; }

    // The clock that stamps new items: starts at 1700000000 and advances by
    // 60 s per stamped item, so items added later are newer. 0 passed as a
    // time below means "stamp with the clock".
    long long nextTime();

    // ---- hardware device ----
    // A new label below `parent`; its id (ids from 100 upwards), -1 when the
    // parent does not exist.
    long long addLabel(long long parent, const std::string& name, int type = 1, long long time = 0);
    // The label named `name` below `parent`, added when there is none, in one
    // step: two requests at once never make two labels of one name.
    // `created` tells which; -1 when the parent does not exist.
    long long findOrAddLabel(long long parent, const std::string& name, bool* created = nullptr);
    // Files an existing label under one more parent; false when either is
    // missing, the label would become its own ancestor, or it is there already.
    bool addLabelParent(long long label, long long parent);
    // A new file in `label`; its id (ids from 5000 upwards), -1 when the label
    // does not exist.
    long long addFile(long long label, const std::string& name, const SimBytes& bytes, long long time = 0);
    // Files an existing file under one more label (false as above).
    bool addFileLabel(long long file, long long label);
    bool setFileBytes(long long file, const SimBytes& bytes);
    bool setFileThumbnail(long long file, const std::string& thumbBytes);
    bool renameLabel(long long label, const std::string& name);
    bool renameFile(long long file, const std::string& name);
    // Removes a label (and, recursively, child labels and files filed only
    // below it); "0", "1" and "2" cannot be removed.
    bool removeLabel(long long label);
    bool removeFile(long long file);
    // Moves an item from one parent label to another (replaces that parent).
    bool moveLabel(long long label, long long fromParent, long long toParent);
    bool moveFile(long long file, long long fromLabel, long long toLabel);
    // Copies a file / a label with its contents below `toParent`; the new id.
    long long copyFile(long long file, long long toLabel);
    long long copyLabel(long long label, long long toParent);

    std::optional<SimLabelNode> label(long long id) const;
    std::optional<SimFileNode> file(long long id) const;
    // First child label / file of that name (exact bytes), if any.
    std::optional<SimLabelNode> findLabel(long long parent, const std::string& name) const;
    std::optional<SimFileNode> findFile(long long label, const std::string& name) const;
    std::vector<SimLabelNode> childLabels(long long parent) const;
    std::vector<SimFileNode> filesIn(long long label) const;
    // Every file filed under the label or any label below it (each once).
    std::vector<SimFileNode> filesBelow(long long label) const;
    std::vector<SimLabelNode> allLabels() const;
    std::optional<std::string> readFile(long long id) const;

    // ---- PC-hosted device ----
    // A shared root such as "D:\" or "D:\share"; false when it exists.
    bool addPcRoot(const std::string& path);
    // A folder below an existing root; missing folders between are created.
    // False when no root holds the path or a file is in the way.
    bool addPcFolder(const std::string& path, long long time = 0);
    // A file below an existing root (missing folders are created); an existing
    // file at the path is replaced. False as for addPcFolder.
    bool addPcFile(const std::string& path, const SimBytes& bytes, long long time = 0);
    // The content of an existing file replaced on the device by something
    // other than this client (its owner saving another version): the same
    // path and creation time, new bytes, MD5 and a newer modification time.
    // False when no file is at the path. (setFileBytes does the same on a
    // hardware device, where the file keeps its id.)
    bool replacePcFile(const std::string& path, const SimBytes& bytes);
    bool setPcThumbnail(const std::string& path, const std::string& thumbBytes);
    // Removes a file, or a folder with everything below it (not a root).
    bool removePc(const std::string& path);
    // Renames / moves an item with everything below it to a new full path
    // whose parent folder exists; false when the target exists.
    bool movePc(const std::string& from, const std::string& to);
    // Copies an item with everything below it to a new full path.
    bool copyPc(const std::string& from, const std::string& to);

    std::optional<SimPcNode> pcItem(const std::string& path) const;
    // What the delete request does with the bytes an unfinished upload left
    // under a path (the transfer endpoints set it): the function drops them
    // and says whether there were any. None: a delete leaves them alone.
    void setPcPartialDrop(std::function<bool(const std::string& path)> drop);
    bool dropPcPartial(const std::string& path) const;
    // Direct children of a folder or root, in path order.
    std::vector<SimPcNode> pcChildren(const std::string& folder) const;
    std::vector<SimPcNode> pcRoots() const;
    // Every file at or below a path (each once), in path order.
    std::vector<SimPcNode> pcFilesBelow(const std::string& folder) const;
    std::optional<std::string> readPc(const std::string& path) const;
    // How the listings write non-ASCII characters of names and paths: as
    // "\uXXXX" text (UTF-16 units, as the device does; the default) or, when
    // set, as the UTF-8 bytes themselves (both are valid JSON).
    void setPcRawUtf8(bool raw) { pcRawUtf8_ = raw; }
    bool pcRawUtf8() const { return pcRawUtf8_; }

    // Path helpers of the device ("\" separated).
    static std::string pcJoin(const std::string& folder, const std::string& name);
    // "D:\a\b" -> "D:\a"; "D:\a" -> "D:\"; a root or a path without "\" -> "".
    static std::string pcParent(const std::string& path);
    static std::string pcName(const std::string& path);
    // Each non-ASCII character of UTF-8 `text` as "\uXXXX" text (two
    // escapes, a UTF-16 pair, above U+FFFF), as the device writes names.
    static std::string pcEscaped(const std::string& text);

private:
    std::atomic<bool> ignorePageSize_{false};
    mutable std::atomic<long long> lastListed_{0};
    std::atomic<bool> ignoreOffset_{false};
    struct Data;
    SimDeviceKind kind_;
    mutable std::mutex mutex_;
    std::unique_ptr<Data> data_;
    std::atomic<bool> pcRawUtf8_{false};
    std::function<bool(const std::string&)> pcPartialDrop_;  // guarded by mutex_
};

// Gives a device its file tree (created on the first call; later calls on
// the same device return the same tree) and registers the device's file
// endpoints (listing, search, details, create, rename, delete, move, copy,
// mount, transfer, thumbnails, file download) on it. The endpoints hold the
// tree, so it lives as long as the device. Null for a device of the other
// kind.
std::shared_ptr<SimFileTree> installHardwareFiles(SimDevice& device);
std::shared_ptr<SimFileTree> installPcFiles(SimDevice& device);
// The tree installed on a device, null before either install function.
std::shared_ptr<SimFileTree> fileTreeOf(const SimDevice& device);

}  // namespace qmsim
