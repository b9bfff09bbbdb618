// Breadcrumbs of device locations and display paths of hardware labels and
// files.

#include "engine/FileServiceJobs.h"
#include "engine/ResultKinds.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/DeviceConnection.h"
#include "engine/FileServiceCommon.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

using namespace fileservice;

namespace {

using NameMap = std::map<std::int64_t, std::string>;
using ParentMap = std::map<std::int64_t, std::set<std::int64_t>>;

std::int64_t idOf(const Json::Value& v) { return JsonInt(v, "label_id", 0); }

// Members of an array or object, in order (anything else has none).
std::vector<const Json::Value*> membersOf(const Json::Value& v) {
    std::vector<const Json::Value*> out;
    if (v.isArray() || v.isObject())
        for (const Json::Value& m : v) out.push_back(&m);
    return out;
}

// Puts the names of the ancestors in front of `result`, always through the
// smallest parent id. A walk that meets an id twice or passes the depth
// bound is an error (device data with a cycle).
bool prependAncestors(std::int64_t id, const NameMap& names, const ParentMap& parents, std::wstring& result) {
    std::set<std::int64_t> seen{id};
    for (int depth = 0;; ++depth) {
        auto it = parents.find(id);
        if (it == parents.end() || it->second.empty()) return true;
        id = *it->second.begin();
        if (!seen.insert(id).second || depth >= kMaxLabelDepth) return false;
        auto name = names.find(id);
        result = Utf8ToWide(name == names.end() ? std::string() : name->second) + L"\\" + result;
    }
}

// The names and direct parents a getFolderDetails answer gives: of the label
// itself and of every label above it. False when a part is missing.
bool readFolderParents(const Json::Value& answer, std::int64_t requested, NameMap& names, ParentMap& parents) {
    const Json::Value& label = JsonMember(answer, "label");
    if (label.isNull()) return false;
    names[idOf(label)] = JsonText(label, "name");
    const Json::Value& direct = JsonMember(label, "direct_parent_labels");
    if (direct.isNull()) return false;
    for (const Json::Value* m : membersOf(direct)) {
        names[idOf(*m)] = JsonText(*m, "label_name");
        parents[requested].insert(idOf(*m));
    }
    const Json::Value& parentLabels = JsonMember(answer, "parent_labels");
    if (parentLabels.isNull()) return false;
    for (const Json::Value* p : membersOf(parentLabels)) {
        names[idOf(*p)] = JsonText(*p, "name");
        for (const Json::Value* m : membersOf(JsonMember(*p, "direct_parent_labels"))) {
            names[idOf(*m)] = JsonText(*m, "label_name");
            parents[idOf(*p)].insert(idOf(*m));
        }
    }
    return true;
}

// A hardware device's breadcrumb, from the location up: each label asked
// for its details and followed to its first parent until a top label; the
// device's root node ends a complete walk (an unusable answer, a cycle or an
// absurd depth ends it without one).
void walkHardwareLabels(ProcessHelper& ph, const NavigateRequest& rq, const BrowseLocation& root,
                        std::vector<BrowseLocation>& nodes) {
    DeviceAccess access;
    std::string current = WideToAnsi(rq.label_id);
    std::set<std::string> seen;
    for (int depth = 0;; ++depth) {
        // A cycle in the device's parent data or an absurd depth ends
        // the walk like an unusable answer: no root node.
        if (!seen.insert(current).second || depth > kMaxLabelDepth) break;
        if (getAccess(ph, rq.facc_id, access) != HTTP_RESULT_OK) break;
        Json::Value answer;
        HttpResult r = sendRenewing(ph, rq.facc_id, access, [&] {
            const std::string request =
                "getFolderDetails?access_token=" + q(access.token) + "&label_id=" + q(current);
            if (!fitsBuffer(request, 2048)) return HTTP_RESULT_NAME_TOO_LONG;
            return ph.nasGet(TASK_GET_PATH_INFO, access.host, access.port, Utf8ToWide(request), answer);
        });
        if (r == HTTP_RESULT_NAME_TOO_LONG) break;
        if (ph.isTaskObsolete(TASK_GET_PATH_INFO) || r != HTTP_RESULT_OK) break;
        const Json::Value& label = JsonMember(answer, "label");
        if (label.isNull()) break;
        const std::string id = std::to_string(JsonInt(label, "label_id", 0));
        const std::wstring name = Utf8ToWide(JsonText(label, "name"));
        const std::vector<const Json::Value*> parents = membersOf(JsonMember(label, "direct_parent_labels"));
        BrowseLocation node;
        node.facc_id = rq.facc_id;
        node.label_id = id;
        node.name = name;
        node.node = label;
        if (parents.empty()) {
            if (id == "1" || id == "2") {
                node.parent_label_id = "0";
                nodes.push_back(node);
            }
            nodes.push_back(root);
            break;
        }
        const std::string next = std::to_string(JsonInt(*parents.front(), "label_id", 0));
        node.parent_label_id = next;
        nodes.push_back(node);
        if (id == "1" || id == "2") {
            nodes.push_back(root);
            break;
        }
        current = next;
    }
}

// A PC-hosted device's breadcrumb: the device lists the folders of the path
// itself, down to the browsed top folder; the root node follows whenever the
// device could be reached. False when a newer navigation made it stale.
bool listPcPath(ProcessHelper& ph, const NavigateRequest& rq, BrowseLocation root,
                std::vector<BrowseLocation>& nodes) {
    DeviceAccess access;
    if (getAccess(ph, rq.facc_id, access) != HTTP_RESULT_OK) return true;
    Json::Value answer;
    HttpResult r = sendRenewing(ph, rq.facc_id, access, [&] {
        Json::Value params(Json::objectValue);
        params["access_token"] = access.token;
        params["path"] = WideToUtf8(rq.path);
        const std::string request = "getFolderPathInfo?data=" + envelopeParam(access, params);
        return fitsBuffer(request, 4096)
                   ? ph.nasGet(TASK_GET_PATH_INFO, access.host, access.port, Utf8ToWide(request), answer)
                   : HTTP_RESULT_NAME_TOO_LONG;
    });
    if (ph.isTaskObsolete(TASK_GET_PATH_INFO)) return false;
    if (r == HTTP_RESULT_OK) {
        for (const Json::Value* member : membersOf(JsonMember(answer, "data"))) {
            const std::wstring path = DecodeDevicePath(JsonText(*member, "path"));
            if (path.size() < rq.top_path.size()) break;
            std::wstring parent = GetParentPath(path, L'\\');
            // Only a drive root is named as the parent ("C:" -> "C:\\");
            // deeper parents stay empty.
            if (parent.size() == 2 && path.size() > 3)
                parent += L'\\';
            else
                parent.clear();
            BrowseLocation node;
            node.facc_id = rq.facc_id;
            node.name = DecodeDeviceText(JsonText(*member, "name"));
            node.parent_path = parent;
            node.path = path;
            node.top_path = rq.top_path;
            node.node = *member;
            nodes.push_back(node);
        }
    }
    root.path.clear();
    nodes.push_back(root);
    return true;
}

}  // namespace

void DevicePaths::getPathInfoMain(NavigateRequest& rq) {
    std::vector<BrowseLocation> nodes;
    BrowseLocation root;
    root.facc_id = rq.facc_id;
    root.name = ph_.getDeviceDisplayName(rq.facc_id);
    if (!IsPcHostedDevice(rq.facc_id)) {
        root.label_id = "0";
        walkHardwareLabels(ph_, rq, root, nodes);
    } else if (!listPcPath(ph_, rq, root, nodes)) {
        return;
    }
    if (ph_.isTaskObsolete(TASK_GET_PATH_INFO)) return;
    auto list = std::make_unique<PathNodeList>();
    list->nodes.assign(nodes.rbegin(), nodes.rend());
    // A newer navigation posted meanwhile makes this breadcrumb stale.
    ph_.engine().sendAnswer(TASK_GET_PATH_INFO, kPathNodes, std::move(list), LINK_GROUP_NAVIGATOR);
}

// The device's getFolderDetails answer for a label: false when it cannot
// be had.
bool ProcessHelper::fetchFolderDetails(int taskId, const std::string& deviceId, const std::string& labelId,
                                       Json::Value& answer) {
    DeviceAccess access;
    if (getAccess(*this, deviceId, access) != HTTP_RESULT_OK) return false;
    HttpResult r = sendRenewing(*this, deviceId, access, [&] {
        const std::string request = "getFolderDetails?access_token=" + q(access.token) + "&label_id=" + q(labelId);
        if (!fitsBuffer(request, 2048)) return HTTP_RESULT_NAME_TOO_LONG;
        return nasGet(taskId, access.host, access.port, Utf8ToWide(request), answer);
    });
    return r == HTTP_RESULT_OK;
}

std::wstring ProcessHelper::getFolderLabelPath(int taskId, const std::string& deviceId, const std::string& labelId) {
    const std::wstring failed = LABEL_PATH_UNKNOWN;
    Json::Value answer;
    if (!fetchFolderDetails(taskId, deviceId, labelId, answer) || isTaskObsolete(taskId)) return failed;
    NameMap names;
    ParentMap parents;
    const std::int64_t requested = std::strtoll(labelId.c_str(), nullptr, 10);
    if (!readFolderParents(answer, requested, names, parents)) return failed;
    auto own = names.find(requested);
    std::wstring result = Utf8ToWide(own == names.end() ? std::string() : own->second);
    if (!prependAncestors(requested, names, parents, result)) return failed;
    return result;
}

std::wstring ProcessHelper::getFileLabelPath(const std::string& deviceId, const std::string& fileId) {
    const std::wstring failed = LABEL_PATH_UNKNOWN;
    DeviceAccess access;
    if (getAccess(*this, deviceId, access) != HTTP_RESULT_OK) return failed;
    Json::Value answer;
    HttpResult r = sendRenewing(*this, deviceId, access, [&] {
        const std::string request = "getFileDetails?access_token=" + q(access.token) + "&file_id=" + q(fileId);
        if (!fitsBuffer(request, 2048)) return HTTP_RESULT_NAME_TOO_LONG;
        return nasGet(TASK_LOCATE_TASK, access.host, access.port, Utf8ToWide(request), answer);
    });
    if (isTaskObsolete(TASK_LOCATE_TASK) || r != HTTP_RESULT_OK) return failed;
    const Json::Value& file = JsonMember(answer, "file");
    if (file.isNull()) return failed;
    const Json::Value& labels = JsonMember(answer, "labels");
    if (labels.isNull()) return failed;
    NameMap names;
    ParentMap parents;
    std::set<std::int64_t> parentIds;
    for (const Json::Value* l : membersOf(labels)) {
        names[idOf(*l)] = JsonText(*l, "name");
        for (const Json::Value* m : membersOf(JsonMember(*l, "direct_parent_labels"))) {
            parentIds.insert(idOf(*m));
            names[idOf(*m)] = JsonText(*m, "label_name");
            parents[idOf(*l)].insert(idOf(*m));
        }
    }
    std::int64_t leaf = 0;
    bool found = false;
    for (const auto& [id, name] : names) {
        if (!parentIds.count(id)) {
            leaf = id;
            found = true;
            break;
        }
    }
    if (!found) return failed;
    std::wstring result = Utf8ToWide(names[leaf]) + L"\\" + Utf8ToWide(JsonText(file, "file_name"));
    if (!prependAncestors(leaf, names, parents, result)) return failed;
    return result;
}

bool ProcessHelper::getLabelAncestors(int taskId, const std::string& deviceId, const std::string& labelId,
                                      std::vector<std::string>& ancestors) {
    ancestors.clear();
    Json::Value answer;
    if (!fetchFolderDetails(taskId, deviceId, labelId, answer)) return false;
    NameMap names;
    ParentMap parents;
    const std::int64_t requested = std::strtoll(labelId.c_str(), nullptr, 10);
    if (!readFolderParents(answer, requested, names, parents)) return false;
    // Up through every parent; each label once, so a cycle in the device's
    // data ends the walk.
    std::set<std::int64_t> seen{requested};
    std::vector<std::int64_t> todo{requested};
    while (!todo.empty()) {
        const std::int64_t id = todo.back();
        todo.pop_back();
        auto it = parents.find(id);
        if (it == parents.end()) continue;
        for (std::int64_t p : it->second) {
            if (p <= 0 || !seen.insert(p).second) continue;
            ancestors.push_back(std::to_string(p));
            todo.push_back(p);
        }
    }
    return true;
}

void DevicePaths::pasteCheckMain(PasteCheckJob& job) {
    auto result = new PasteCheckJob(job);
    result->known = ph_.getLabelAncestors(TASK_PASTE_CHECK, job.facc_id, job.label_id, result->ancestors);
    ph_.send(kPasteChecked, result);
}
