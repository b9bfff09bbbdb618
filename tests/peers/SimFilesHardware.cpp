// File endpoints of the simulated hardware device: labels and files by id.
#include <set>

#include "peers/SimFilesEndpoints.h"

namespace qmsim {

using namespace simfiles;

namespace {

// Error codes passed to fail() by the endpoints below; each constant is shared by several
// endpoints, so changing one changes every reply that uses it.
constexpr int kLabelExists = 2046;
constexpr int kFileExists = 2083;
constexpr int kNotFound = 2009;
constexpr int kNoFolder = 2067;
constexpr int kMoveIntoChild = 2053;
constexpr int kMountIntoChild = 2054;

// Lists the labels directly above l as id and name pairs. Parent ids that no longer resolve
// through tree.label are skipped along with id 0, so a label whose only parent is the root yields
// an empty array.
Json::Value directParents(const SimFileTree& tree, const SimLabelNode& l) {
    Json::Value out(Json::arrayValue);
    for (long long p : l.parents) {
        auto parent = tree.label(p);
        // The device root is not listed as a parent.
        if (!parent || p == 0) continue;
        Json::Value e(Json::objectValue);
        e["label_id"] = Json::Int64(p);
        e["label_name"] = parent->name;
        out.append(e);
    }
    return out;
}

// Builds the reply object for one label. son_labels_count counts the direct children from
// childLabels, while son_files_count takes its figure from filesBelow. owner_id is the fixed value
// 1 for every label.
Json::Value labelJson(const SimFileTree& tree, const SimLabelNode& l) {
    Json::Value j(Json::objectValue);
    j["label_id"] = Json::Int64(l.id);
    j["name"] = l.name;
    j["type"] = l.type;
    j["updated_time"] = Json::Int64(l.updatedTime);
    j["created_time"] = Json::Int64(l.createdTime);
    j["son_labels_count"] = Json::Int64(tree.childLabels(l.id).size());
    j["son_files_count"] = Json::Int64(tree.filesBelow(l.id).size());
    j["owner_id"] = 1;
    j["direct_parent_labels"] = directParents(tree, l);
    // parent_labels repeats the direct parents as name and type pairs, with the same skips as
    // directParents.
    Json::Value parents(Json::arrayValue);
    for (long long p : l.parents) {
        auto parent = tree.label(p);
        if (!parent || p == 0) continue;
        Json::Value e(Json::objectValue);
        e["name"] = parent->name;
        e["type"] = parent->type;
        parents.append(e);
    }
    j["parent_labels"] = parents;
    return j;
}

// file_size is the length of the stored bytes rather than a separately kept figure. user_id and
// every field of storage_location are fixed values, the same for each file.
Json::Value fileJson(const SimFileNode& f) {
    Json::Value j(Json::objectValue);
    j["file_id"] = Json::Int64(f.id);
    j["file_name"] = f.name;
    j["file_size"] = Json::Int64(f.bytes.size());
    j["hash"] = f.md5;
    j["updated_time"] = Json::Int64(f.updatedTime);
    j["image_shooting_time"] = Json::Int64(f.shootingTime);
    j["is_exists_in_nas"] = f.inNas;
    j["is_exists_in_thirty"] = f.inThirdParty;
    j["thumb_upload"] = f.thumbUploaded;
    j["user_id"] = 1;
    Json::Value loc(Json::objectValue);
    loc["type"] = 0;
    loc["open_id"] = "";
    loc["fs_id"] = 0;
    loc["item_id"] = "";
    j["storage_location"] = loc;
    return j;
}

// Every label below `root` (not itself), each once.
std::vector<SimLabelNode> labelsBelow(const SimFileTree& tree, long long root) {
    std::vector<SimLabelNode> out;
    // root starts in seen, so it is never emitted, even when a mounted label makes it a child of
    // its own descendant. The set also keeps a label reached through two parents from appearing
    // twice, and it ends the walk on a cycle.
    std::set<long long> seen{root};
    std::vector<long long> todo{root};
    // The walk is depth first from a stack. Its callers pass the result on to labelPage, which
    // sorts it before paging.
    while (!todo.empty()) {
        long long cur = todo.back();
        todo.pop_back();
        for (const SimLabelNode& c : tree.childLabels(cur)) {
            if (!seen.insert(c.id).second) continue;
            out.push_back(c);
            todo.push_back(c.id);
        }
    }
    return out;
}

// An empty keyword matches every name. Otherwise this is a plain byte substring test, so matching
// is case sensitive.
bool contains(const std::string& text, const std::string& keyword) {
    return keyword.empty() || text.find(keyword) != std::string::npos;
}

}  // namespace

void registerHardwareFileEndpoints(SimDevice& device, const std::shared_ptr<SimFileTree>& tree) {
    // Shared by the two label-list endpoints. Items are sorted on name or updatedTime before
    // paging, so offset and limit apply to the sorted order. count is the total before paging,
    // while noteListed gets only the number on this page. Example: 30 matches with a limit of 10
    // give count 30 and ten labels.
    auto labelPage = [tree](SimRequest& rq, SimReply& rp, std::vector<SimLabelNode> items) {
        sortItems(items, param(rq, "sort_by"), param(rq, "asc") == "true",
                  [](const SimLabelNode& l) { return l.name; }, [](const SimLabelNode& l) { return l.updatedTime; });
        ok(rp);
        rp.json["count"] = Json::Int64(items.size());
        Json::Value& labels = rp.json["labels"] = Json::Value(Json::arrayValue);
        for (const auto& l : page(items, pageOffset(*tree, rq), pageLimit(*tree, rq)))
            labels.append(labelJson(*tree, l));
        tree->noteListed(labels.size());
    };

    device.addDeviceEndpoint("getParentOrSonLabels", [tree, labelPage](SimRequest& rq, SimReply& rp) {
        long long parent = paramInt(rq, "parent_id", -1);
        if (!tree->label(parent)) return fail(rp, kNoFolder, "未找到该目录");
        labelPage(rq, rp, tree->childLabels(parent));
    });

    device.addDeviceEndpoint("fuzzySearchLabels", [tree, labelPage](SimRequest& rq, SimReply& rp) {
        // Searches every label below label_id at any depth, not just its direct children. The
        // starting label itself can never match, because labelsBelow leaves it out.
        long long root = paramInt(rq, "label_id", -1);
        if (!tree->label(root)) return fail(rp, kNoFolder, "未找到该目录");
        const std::string keyword = param(rq, "keyword");
        std::vector<SimLabelNode> found;
        for (const auto& l : labelsBelow(*tree, root))
            if (contains(l.name, keyword)) found.push_back(l);
        labelPage(rq, rp, found);
    });

    device.addDeviceEndpoint("searchFiles", [tree](SimRequest& rq, SimReply& rp) {
        // Exactly one parent id is accepted; zero ids, several ids or an unknown id all fail the
        // same way.
        std::vector<long long> parents = idList(param(rq, "parent_ids"));
        if (parents.size() != 1 || !tree->label(parents[0])) return fail(rp, 2015, "请求参数无效");
        const std::string keyword = param(rq, "keyword");
        std::vector<SimFileNode> items;
        // Without a keyword, only the files that filesIn gives for the parent are listed. With a
        // keyword, the search uses filesBelow instead and keeps only names that contain the
        // keyword.
        for (const auto& f : keyword.empty() ? tree->filesIn(parents[0]) : tree->filesBelow(parents[0]))
            if (contains(f.name, keyword)) items.push_back(f);
        // A file query without a sort key is sorted by modification time
        // (the client's file pane asks for its time sort so).
        const std::string sortBy = param(rq, "sort_by");
        sortItems(items, sortBy.empty() ? std::string("time") : sortBy, param(rq, "asc") == "true",
                  [](const SimFileNode& f) { return f.name; }, [](const SimFileNode& f) { return f.updatedTime; });
        ok(rp);
        rp.json["count"] = Json::Int64(items.size());
        Json::Value& contents = rp.json["contents"] = Json::Value(Json::arrayValue);
        for (const auto& f : page(items, pageOffset(*tree, rq), pageLimit(*tree, rq)))
            contents.append(fileJson(f));
        tree->noteListed(contents.size());
    });

    device.addDeviceEndpoint("getFolderDetails", [tree](SimRequest& rq, SimReply& rp) {
        auto l = tree->label(paramInt(rq, "label_id", -1));
        if (!l) return fail(rp, kNoFolder, "未找到该目录");
        ok(rp);
        rp.json["label"] = labelJson(*tree, *l);
        // Every label above it, each with its own direct parents.
        Json::Value& above = rp.json["parent_labels"] = Json::Value(Json::arrayValue);
        // Walks upward depth first from the label's direct parents, adding each label's own
        // parents as it goes. seen lists a label reachable along two mount paths only once. Id 0
        // and ids that do not resolve are dropped without stopping the walk.
        std::set<long long> seen;
        std::vector<long long> todo(l->parents.begin(), l->parents.end());
        while (!todo.empty()) {
            long long id = todo.back();
            todo.pop_back();
            if (id == 0 || !seen.insert(id).second) continue;
            auto p = tree->label(id);
            if (!p) continue;
            Json::Value e(Json::objectValue);
            e["label_id"] = Json::Int64(p->id);
            e["name"] = p->name;
            e["type"] = p->type;
            e["direct_parent_labels"] = directParents(*tree, *p);
            above.append(e);
            todo.insert(todo.end(), p->parents.begin(), p->parents.end());
        }
    });

    device.addDeviceEndpoint("getFileDetails", [tree](SimRequest& rq, SimReply& rp) {
        auto f = tree->file(paramInt(rq, "file_id", -1));
        if (!f) return fail(rp, kNotFound, "未找到文件");
        ok(rp);
        rp.json["file"] = fileJson(*f);
        Json::Value& labels = rp.json["labels"] = Json::Value(Json::arrayValue);
        std::set<long long> seen;
        // Breadth first: front() and erase always take the oldest entry, so the labels that hold
        // the file come before their ancestors in the reply. Each entry is a full labelJson
        // object, and seen keeps each label once.
        std::vector<long long> todo(f->labels.begin(), f->labels.end());
        while (!todo.empty()) {
            long long id = todo.front();
            todo.erase(todo.begin());
            if (id == 0 || !seen.insert(id).second) continue;
            auto l = tree->label(id);
            if (!l) continue;
            labels.append(labelJson(*tree, *l));
            todo.insert(todo.end(), l->parents.begin(), l->parents.end());
        }
    });

    device.addDeviceEndpoint("createLabel", [tree](SimRequest& rq, SimReply& rp) {
        long long parent = paramInt(rq, "parent_id", -1);
        const std::string name = param(rq, "name");
        // The parent is checked before the name, so a request where both are wrong reports the
        // missing parent.
        if (!tree->label(parent)) return fail(rp, 2064, "上级路径不存在");
        if (name.empty()) return fail(rp, 2015, "请求参数无效");
        bool created = false;
        // findOrAddLabel reports through created whether the name was new. A same-named label
        // already under the parent comes back with its own id and created set to false.
        const long long id = tree->findOrAddLabel(parent, name, &created);
        if (id < 0) return fail(rp, 2064, "上级路径不存在");
        if (!created) {
            // fail() fills the reply first, and the existing label's id and name are then appended
            // to duplicate_labels in that same reply.
            fail(rp, kLabelExists, "该路径下已存在同名标签");
            Json::Value dup(Json::objectValue);
            dup["label_id"] = Json::Int64(id);
            dup["name"] = name;
            rp.json["duplicate_labels"].append(dup);
            return;
        }
        ok(rp);
        rp.json["label_id"] = Json::Int64(id);
    });

    device.addDeviceEndpoint("renameLabel", [tree](SimRequest& rq, SimReply& rp) {
        auto l = tree->label(paramInt(rq, "label_id", -1));
        const std::string name = param(rq, "new_name");
        if (!l) return fail(rp, kNoFolder, "未找到该目录");
        // Labels with an id of 2 or below cannot be renamed, and neither can labels whose type is
        // in 2 to 19 or 31 to 39. Example: a label of type 5 fails with 2035 whatever its id.
        if (l->id <= 2 || (l->type >= 2 && l->type <= 19) || (l->type >= 31 && l->type <= 39))
            return fail(rp, 2035, "没有操作权限");
        // The new name is checked against the siblings under every parent, since a mounted label
        // appears in each of them. A match with the label itself is allowed, so renaming a label
        // to its current name succeeds.
        for (long long p : l->parents)
            if (auto other = tree->findLabel(p, name); other && other->id != l->id)
                return fail(rp, kLabelExists, "该路径下已存在同名标签");
        tree->renameLabel(l->id, name);
        ok(rp);
    });

    device.addDeviceEndpoint("renameFile", [tree](SimRequest& rq, SimReply& rp) {
        auto f = tree->file(paramInt(rq, "file_id", -1));
        const std::string name = param(rq, "new_name");
        if (!f) return fail(rp, kNotFound, "未找到文件");
        // Uses the same rule as renameLabel: the name must be free in every label that holds the
        // file, ignoring the file itself.
        for (long long l : f->labels)
            if (auto other = tree->findFile(l, name); other && other->id != f->id)
                return fail(rp, kFileExists, "该路径下已存在同名文件");
        tree->renameFile(f->id, name);
        ok(rp);
    });

    device.addDeviceEndpoint("deleteFileInBatch", [tree](SimRequest& rq, SimReply& rp) {
        std::vector<long long> parents = idList(param(rq, "parent_ids"));
        // Files are handled one at a time, so an unknown id fails the request after earlier ids in
        // the list were already removed or moved.
        for (long long id : idList(param(rq, "file_ids"))) {
            auto f = tree->file(id);
            if (!f) return fail(rp, kNotFound, "未找到文件");
            // Removed from the place it is shown in; gone when that was its
            // only label.
            std::vector<long long> rest;
            // rest collects the file's labels that are not among the requested parent_ids.
            for (long long l : f->labels)
                if (std::find(parents.begin(), parents.end(), l) == parents.end()) rest.push_back(l);
            if (rest.empty() || rest.size() == f->labels.size())
                tree->removeFile(id);
            else
                for (long long p : parents) tree->moveFile(id, p, rest.front());
        }
        ok(rp);
    });

    device.addDeviceEndpoint("deleteFileCompleteInBatch", [tree](SimRequest& rq, SimReply& rp) {
        // Unknown ids go to removeFile like any other id; this endpoint never answers with a
        // not-found error.
        for (long long id : idList(param(rq, "file_ids"))) tree->removeFile(id);
        ok(rp);
    });

    // Every id is checked before any label is removed, so a single id of 2 or below refuses the
    // whole batch and leaves every label in place.
    auto deleteLabels = [tree](const std::vector<long long>& ids, SimReply& rp) {
        for (long long id : ids)
            if (id <= 2) return fail(rp, 2035, "没有操作权限");
        for (long long id : ids) tree->removeLabel(id);
        ok(rp);
    };
    // Both delete endpoints apply the same rule and differ only in the name of the parameter they
    // read.
    device.addDeviceEndpoint("deleteLabelInBatch", [deleteLabels](SimRequest& rq, SimReply& rp) {
        deleteLabels(idList(param(rq, "del_label_ids")), rp);
    });
    device.addDeviceEndpoint("deleteLabelCompleteInBatch", [deleteLabels](SimRequest& rq, SimReply& rp) {
        deleteLabels(idList(param(rq, "label_ids")), rp);
    });

    // Move and mount: POST bodies {"browse_mode", "from_labels" / "from_files",
    // "from_parent_id", "to_parent_id"}.
    auto batch = [tree](bool labels, bool mount) {
        // Builds one handler for each combination of labels or files with move or mount; the four
        // combinations are registered below.
        return [tree, labels, mount](SimRequest& rq, SimReply& rp) {
            Json::Value body;
            Json::CharReaderBuilder b;
            std::string errors;
            std::unique_ptr<Json::CharReader> reader(b.newCharReader());
            // The body must parse as a JSON object. Malformed text or a non-object value fails
            // with 2031 before anything changes.
            if (!reader->parse(rq.body.data(), rq.body.data() + rq.body.size(), &body, &errors) ||
                !body.isObject())
                return fail(rp, 2031, "post数据无效");
            // Missing fields read as 0 through jsoncpp's asInt64, so an absent to_parent_id names
            // label 0. from_parent_id is used only by the move variants.
            const long long from = body["from_parent_id"].asInt64();
            const long long to = body["to_parent_id"].asInt64();
            const Json::Value& list = body[labels ? "from_labels" : "from_files"];
            if (!tree->label(to)) return fail(rp, 2066, "目的路径不存在");
            // Entries are applied in order with no rollback: when one is refused, those before it
            // stay moved or mounted. A missing list is null, so the loop runs zero times and the
            // request succeeds with nothing done.
            for (const Json::Value& e : list) {
                const long long id = e[labels ? "from_label_id" : "from_file_id"].asInt64();
                bool done;
                if (labels) {
                    // Mount calls addLabelParent with the destination only; move calls moveLabel
                    // with both source and destination. A false result fails with kMountIntoChild
                    // or kMoveIntoChild, whatever made the tree refuse.
                    done = mount ? tree->addLabelParent(id, to) : tree->moveLabel(id, from, to);
                    if (!done) return fail(rp, mount ? kMountIntoChild : kMoveIntoChild, "label operation refused");
                } else {
                    // For files, every refusal from addFileLabel or moveFile is reported as
                    // kNotFound.
                    done = mount ? tree->addFileLabel(id, to) : tree->moveFile(id, from, to);
                    if (!done) return fail(rp, kNotFound, "未找到文件");
                }
            }
            ok(rp);
        };
    };
    device.addDeviceEndpoint("mountLabelInBatch", batch(true, true));
    device.addDeviceEndpoint("moveLabelInBatch", batch(true, false));
    device.addDeviceEndpoint("mountFileInBatch", batch(false, true));
    device.addDeviceEndpoint("moveFileInBatch", batch(false, false));

    device.addDeviceEndpoint("downloadThumbnail", [tree](SimRequest& rq, SimReply& rp) {
        auto f = tree->file(paramInt(rq, "file_id", -1));
        // A file whose thumbUploaded flag is off answers not found even when thumb bytes are
        // stored.
        if (!f || !f->thumbUploaded) return notFound(rp, kNotFound);
        serveBytes(rp, f->thumb);
    });

    device.addDeviceEndpoint("downloadFile", [tree](SimRequest& rq, SimReply& rp) {
        auto f = tree->file(paramInt(rq, "file_id", -1));
        if (!f) return notFound(rp, kNotFound);
        serveBytes(rp, f->bytes);
    });
}

}  // namespace qmsim
