// File endpoints of the simulated PC-hosted device: folders and files by
// path, parameters in the encrypted envelope; transfers to and from the
// hardware device.
#include <cstdio>
#include <set>

#include "peers/SimFilesEndpoints.h"

namespace qmsim {

using namespace simfiles;

namespace {

// Error codes for this device kind. The transfer endpoints below also use the hardware-style codes
// 2066 and 2025.
constexpr int kExists = 3009;
constexpr int kPcNotFound = 3013;
constexpr int kPcNoFolder = 3020;
constexpr int kBadParam = 3003;
constexpr int kNoPermission = 3026;

// Paths may arrive with doubled backslashes: collapse them.
std::string normal(std::string path) {
    std::string out;
    // Each run of backslashes shrinks to a single one, so C:\\data arrives at lookups as C:\data.
    // A run of three backslashes also becomes one, and forward slashes are left alone.
    for (char c : path) {
        if (c == '\\' && !out.empty() && out.back() == '\\') continue;
        out.push_back(c);
    }
    return out;
}

// A root entry names its path with escaped (doubled) backslashes.
std::string escapedPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        out.push_back(c);
        if (c == '\\') out.push_back('\\');
    }
    return out;
}

Json::Value itemJson(const SimPcNode& n, bool rawUtf8) {
    Json::Value j(Json::objectValue);
    const std::string path = n.root ? escapedPath(n.path) : n.path;
    j["name"] = rawUtf8 ? n.name : SimFileTree::pcEscaped(n.name);
    j["path"] = rawUtf8 ? path : SimFileTree::pcEscaped(path);
    j["size"] = Json::Int64(n.bytes.size());
    j["modify_time"] = Json::Int64(n.modifyTime);
    j["create_time"] = Json::Int64(n.createTime);
    j["visite_time"] = Json::Int64(n.visitTime);
    j["thumb_exists"] = n.thumbExists;
    j["is_dir"] = n.folder ? 1 : 0;
    return j;
}

// Reads the paths array from the request parameters. A missing or non-array value gives an empty
// list, and non-string entries are dropped silently. deleteFileInBatch rejects an empty list,
// while copyOrMove answers success with nothing done.
std::vector<std::string> pathList(const SimRequest& rq) {
    std::vector<std::string> out;
    const Json::Value& paths = rq.params["paths"];
    if (paths.isArray())
        for (const Json::Value& p : paths)
            if (p.isString()) out.push_back(normal(p.asString()));
    return out;
}

// Follows the same order as the hardware label lists: sort on name or modifyTime, report the full
// count, then page, and tell noteListed how many items were sent.
void pagedItems(const SimFileTree& tree, SimRequest& rq, SimReply& rp, std::vector<SimPcNode> items) {
    sortItems(items, param(rq, "sort_by"), param(rq, "asc") == "true", [](const SimPcNode& n) { return n.name; },
              [](const SimPcNode& n) { return n.modifyTime; });
    ok(rp);
    rp.json["count"] = Json::Int64(items.size());
    Json::Value& data = rp.json["data"] = Json::Value(Json::arrayValue);
    for (const auto& n : page(items, pageOffset(tree, rq), pageLimit(tree, rq))) data.append(itemJson(n, tree.pcRawUtf8()));
    tree.noteListed(data.size());
}

// Copies a hardware label with its files and child labels into a folder.
void copyLabelToPc(const SimFileTree& hw, long long label, SimFileTree& pc, const std::string& folder,
                   std::set<long long>& seen) {
    // seen stops the copy at a label already copied in this transfer. A mounted label reachable
    // from its own subtree therefore cannot recurse forever, and a label under two parents goes
    // only into the first folder reached.
    if (!seen.insert(label).second) return;
    pc.addPcFolder(folder);
    // Files are copied first, then each child label becomes a subfolder named after it inside the
    // current folder.
    for (const auto& f : hw.filesIn(label)) pc.addPcFile(SimFileTree::pcJoin(folder, f.name), f.bytes);
    for (const auto& c : hw.childLabels(label)) copyLabelToPc(hw, c.id, pc, SimFileTree::pcJoin(folder, c.name), seen);
}

// Copies a PC folder with its contents below a hardware label.
void copyFolderToHw(const SimFileTree& pc, const std::string& folder, SimFileTree& hw, long long parent) {
    // The new label takes the folder's last path component as its name. If addLabel returns a
    // negative id, the folder and everything below it are skipped, and no error reaches the
    // caller.
    long long label = hw.addLabel(parent, SimFileTree::pcName(folder));
    if (label < 0) return;
    for (const auto& n : pc.pcChildren(folder)) {
        if (n.folder)
            copyFolderToHw(pc, n.path, hw, label);
        else
            hw.addFile(label, n.name, n.bytes);
    }
}

}  // namespace

void registerPcFileEndpoints(SimDevice& device, const std::shared_ptr<SimFileTree>& tree) {
    // Roots take no parameters. count is set after the loop, so it equals the number of entries
    // sent.
    device.addDeviceEndpoint("getRootPath", [tree](SimRequest& rq, SimReply& rp) {
        ok(rp);
        Json::Value& data = rp.json["data"] = Json::Value(Json::arrayValue);
        for (const auto& r : tree->pcRoots()) data.append(itemJson(r, tree->pcRawUtf8()));
        rp.json["count"] = Json::Int64(data.size());
    });

    device.addDeviceEndpoint("getFileListBySplitScreen", [tree](SimRequest& rq, SimReply& rp) {
        const std::string path = normal(param(rq, "path"));
        // No folder named: the device lists its roots only through getRootPath.
        if (path.empty()) return fail(rp, kPcNoFolder, "未找到目录");
        auto folder = tree->pcItem(path);
        if (!folder || !folder->folder) return fail(rp, kPcNoFolder, "未找到目录");
        // folder=1 lists only subfolders; any other value, including a missing one, lists only
        // files.
        const bool folders = paramInt(rq, "folder", 0) == 1;
        std::vector<SimPcNode> items;
        for (const auto& n : tree->pcChildren(path))
            if (n.folder == folders) items.push_back(n);
        pagedItems(*tree, rq, rp, items);
    });

    device.addDeviceEndpoint("searchFileBySplitScreen", [tree](SimRequest& rq, SimReply& rp) {
        // Unlike the listing endpoint, an empty path goes straight to the lookup here.
        const std::string path = normal(param(rq, "path"));
        auto folder = tree->pcItem(path);
        if (!folder || !folder->folder) return fail(rp, kPcNoFolder, "未找到目录");
        const bool folders = paramInt(rq, "folder", 0) == 1;
        const std::string keyword = param(rq, "keyword");
        std::vector<SimPcNode> items;
        // Searches depth first over every folder under path, descending into folders even when
        // only files are requested. An empty keyword matches every item, because find on an empty
        // string returns 0.
        std::vector<std::string> todo{path};
        while (!todo.empty()) {
            std::string cur = todo.back();
            todo.pop_back();
            for (const auto& n : tree->pcChildren(cur)) {
                if (n.folder) todo.push_back(n.path);
                if (n.folder == folders && n.name.find(keyword) != std::string::npos) items.push_back(n);
            }
        }
        pagedItems(*tree, rq, rp, items);
    });

    device.addDeviceEndpoint("getFolderPathInfo", [tree](SimRequest& rq, SimReply& rp) {
        std::string path = normal(param(rq, "path"));
        // Only this first lookup rejects an unknown path; a failed lookup inside the loop just
        // ends the walk early.
        if (!tree->pcItem(path)) return fail(rp, kPcNoFolder, "未找到目录");
        ok(rp);
        Json::Value& data = rp.json["data"] = Json::Value(Json::arrayValue);
        // Appends the item itself first, then each path pcParent yields. It stops at a root entry,
        // an empty path, a missing item or after 256 steps, so the loop is bounded. Paths here are
        // sent as stored, without the escaping that itemJson applies.
        for (int depth = 0; !path.empty() && depth < 256; ++depth) {
            auto n = tree->pcItem(path);
            if (!n) break;
            Json::Value e(Json::objectValue);
            e["name"] = n->name;
            e["path"] = n->path;
            data.append(e);
            if (n->root) break;
            path = SimFileTree::pcParent(path);
        }
    });

    device.addDeviceEndpoint("createFolder", [tree](SimRequest& rq, SimReply& rp) {
        // The last path component must be non-empty, and the parent must exist and be a folder. An
        // existing item of either kind at the path answers kExists, and only after both checks is
        // addPcFolder tried.
        const std::string path = normal(param(rq, "path"));
        auto parent = tree->pcItem(SimFileTree::pcParent(path));
        if (SimFileTree::pcName(path).empty() || !parent || !parent->folder) return fail(rp, 3007, "创建目录失败");
        if (tree->pcItem(path)) return fail(rp, kExists, "存在同名文件");
        if (!tree->addPcFolder(path)) return fail(rp, 3007, "创建目录失败");
        ok(rp);
    });

    device.addDeviceEndpoint("renameFile", [tree](SimRequest& rq, SimReply& rp) {
        const std::string path = normal(param(rq, "path"));
        const std::string name = param(rq, "new_name");
        if (!tree->pcItem(path)) return fail(rp, kPcNotFound, "未找到文件");
        // new_name must be a bare name: it cannot be empty or contain a backslash, so a rename
        // never changes the folder. The target path is built in the item's current parent, and
        // movePc performs the rename.
        if (name.empty() || name.find('\\') != std::string::npos) return fail(rp, kBadParam, "请求参数错误");
        const std::string target = SimFileTree::pcJoin(SimFileTree::pcParent(path), name);
        if (tree->pcItem(target)) return fail(rp, kExists, "存在同名文件");
        if (!tree->movePc(path, target)) return fail(rp, 3017, "文件重命名失败");
        ok(rp);
    });

    device.addDeviceEndpoint("deleteFileInBatch", [tree](SimRequest& rq, SimReply& rp) {
        auto paths = pathList(rq);
        if (paths.empty()) return fail(rp, kBadParam, "请求参数错误");
        // What an unfinished upload left under a path goes with the path
        // (on a device that drops it): such a path is found.
        std::set<std::string> dropped;
        // Partial uploads under every listed path are dropped before any check, so they are gone
        // even if a later path fails validation.
        for (const auto& p : paths)
            if (tree->dropPcPartial(p)) dropped.insert(p);
        // Every path is validated before any removal, so one missing path or one root entry leaves
        // all items in place. A path whose only trace was a partial upload is skipped rather than
        // reported missing.
        for (const auto& p : paths) {
            auto item = tree->pcItem(p);
            if (!item && dropped.count(p)) continue;
            if (!item) return fail(rp, kPcNotFound, "未找到文件");
            // A shared drive or folder is never deleted through the client.
            if (item->root) return fail(rp, kNoPermission, "用户没有操作权限");
        }
        for (const auto& p : paths) tree->removePc(p);
        ok(rp);
    });

    auto copyOrMove = [tree](bool copy) {
        return [tree, copy](SimRequest& rq, SimReply& rp) {
            const std::string to = normal(param(rq, "to_path"));
            auto dest = tree->pcItem(to);
            if (!dest || !dest->folder) return fail(rp, kPcNoFolder, "未找到目录");
            // Paths are handled in turn, so when one fails, those before it are already copied or
            // moved. Each item keeps its name in the destination, and an item already there fails
            // with kExists instead of being overwritten.
            for (const auto& p : pathList(rq)) {
                const std::string target = SimFileTree::pcJoin(to, SimFileTree::pcName(p));
                if (!tree->pcItem(p)) return fail(rp, kPcNotFound, "未找到文件");
                if (tree->pcItem(target)) return fail(rp, kExists, "存在同名文件");
                if (!(copy ? tree->copyPc(p, target) : tree->movePc(p, target))) return fail(rp, 3026, "用户没有操作权限");
            }
            ok(rp);
        };
    };
    device.addDeviceEndpoint("copyFileInBatch", copyOrMove(true));
    device.addDeviceEndpoint("moveFileInBatch", copyOrMove(false));

    // This device sends its items to a hardware device's label.
    device.addDeviceEndpoint("transferWinNASToNas", [tree](SimRequest& rq, SimReply& rp) {
        // The target is another device's tree, found by the barcode in to_barcode. It must be a
        // hardware device and to_id must be one of its labels; otherwise the reply is 2066.
        auto hw = fileTreeOfId(param(rq, "to_barcode"));
        const long long toId = paramInt(rq, "to_id", -1);
        if (!hw || hw->kind() != SimDeviceKind::Hardware || !hw->label(toId)) return fail(rp, 2066, "目的路径不存在");
        const Json::Value& items = rq.params["paths"];
        if (!items.isArray()) return fail(rp, kBadParam, "请求参数错误");
        // Each entry is an object whose path names a file or folder on this device. A folder is
        // copied as new labels below to_id, and a file is added directly to to_id. An unknown path
        // fails after earlier entries were already copied.
        for (const Json::Value& item : items) {
            const std::string path = normal(item["path"].asString());
            auto n = tree->pcItem(path);
            if (!n) return fail(rp, kPcNotFound, "未找到文件");
            if (n->folder)
                copyFolderToHw(*tree, path, *hw, toId);
            else
                hw->addFile(toId, n->name, n->bytes);
        }
        ok(rp);
    });

    // This device fetches items of a hardware device into one of its folders.
    device.addDeviceEndpoint("fileTransferToNas", [tree](SimRequest& rq, SimReply& rp) {
        auto hw = fileTreeOfId(param(rq, "from_barcode"));
        const std::string to = normal(param(rq, "to_path"));
        auto dest = tree->pcItem(to);
        // The source device is checked before the destination folder, so when both are wrong the
        // reply is 2025.
        if (!hw || hw->kind() != SimDeviceKind::Hardware) return fail(rp, 2025, "设备无效");
        if (!dest || !dest->folder) return fail(rp, kPcNoFolder, "未找到目录");
        const Json::Value& items = rq.params["paths"];
        if (!items.isArray()) return fail(rp, kBadParam, "请求参数错误");
        for (const Json::Value& item : items) {
            const long long id = item["id"].asInt64();
            // is_dir is read either as a boolean or as an integer, where any nonzero value means
            // the id names a label.
            const bool dir = item["is_dir"].isBool() ? item["is_dir"].asBool() : item["is_dir"].asInt() != 0;
            if (dir) {
                auto l = hw->label(id);
                if (!l) return fail(rp, kPcNotFound, "未找到文件");
                // A fresh seen set is used for each entry. The same label listed twice is copied
                // twice, but within one entry each label is copied only once.
                std::set<long long> seen;
                copyLabelToPc(*hw, id, *tree, SimFileTree::pcJoin(to, l->name), seen);
            } else {
                auto f = hw->file(id);
                if (!f) return fail(rp, kPcNotFound, "未找到文件");
                // A file lands directly in to_path under its hardware name.
                tree->addPcFile(SimFileTree::pcJoin(to, f->name), f->bytes);
            }
        }
        ok(rp);
    });

    device.addDeviceEndpoint("downloadFile", [tree](SimRequest& rq, SimReply& rp) {
        // Folders are never served. thumbnail=1 serves the thumbnail bytes instead, and answers
        // not found when thumbExists is off.
        auto n = tree->pcItem(normal(param(rq, "path")));
        if (!n || n->folder) return notFound(rp, kPcNotFound);
        if (paramInt(rq, "thumbnail", 0) == 1) {
            if (!n->thumbExists) return notFound(rp, kPcNotFound);
            return serveBytes(rp, n->thumb);
        }
        serveBytes(rp, n->bytes);
    });
}

std::string SimFileTree::pcEscaped(const std::string& text) {
    std::string out;
    auto unit = [&](unsigned u) {
        char buf[16];
        // Masking to 16 bits always yields exactly four hex digits for each unit.
        std::snprintf(buf, sizeof buf, "\\u%04x", u & 0xFFFFu);
        out += buf;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte sets the sequence length: below 0x80 is one byte, 110xxxxx two, 1110xxxx
        // three and 11110xxx four. A continuation byte or an invalid lead byte gives 0.
        const int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // A one-byte character, a byte that cannot start a sequence, and a sequence cut off by the
        // end of the text are all copied raw.
        if (len == 1 || len == 0 || i + len > text.size()) {
            out.push_back(text[i++]);  // ASCII (or a stray byte, sent as it is)
            continue;
        }
        unsigned cp = c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
        i += len;
    }
    return out;
}


}  // namespace qmsim
