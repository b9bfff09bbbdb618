// Folder trees (navigation pane and save window) and the backup destination
// picker: every page of a node's child folders.

#include "engine/FileServiceJobs.h"
#include "engine/ResultKinds.h"

#include <ctime>

#include "results/DebugOutput.h"
#include "engine/DeviceConnection.h"
#include "engine/FileServiceCommon.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "quillmerecommon/TextConvert.h"

using namespace fileservice;

namespace {

constexpr std::int64_t kTreePage = 100;

std::wstring labelChildrenRequest(const DeviceAccess& access, const std::string& labelId, std::int64_t offset) {
    // The page offset goes out as its low 32 bits.
    const std::int32_t low = static_cast<std::int32_t>(offset);
    // With offset 200 the query ends "&limit=100&offset=200"; only the token and the label id go
    // through q().
    return Utf8ToWide("getParentOrSonLabels?access_token=" + q(access.token) +
                      "&son=true&search=false&parent_id=" + q(labelId) + "&sort_by=name&asc=true&limit=" +
                      std::to_string(kTreePage) + "&offset=" + std::to_string(low));
}

std::wstring pcChildrenRequest(const DeviceAccess& access, const std::wstring& path, std::int64_t offset) {
    Json::Value params(Json::objectValue);
    params["access_token"] = access.token;
    // An empty path asks for the device's shared roots through getRootPath, with no paging
    // members, so `offset` plays no part there.
    if (path.empty()) return Utf8ToWide("getRootPath?data=" + envelopeParam(access, params));
    params["path"] = WideToUtf8(path);
    params["sort_by"] = "name";
    params["asc"] = true;
    params["offset"] = static_cast<Json::Int64>(offset);
    params["limit"] = static_cast<Json::Int64>(kTreePage);
    params["folder"] = 1;
    return Utf8ToWide("getFileListBySplitScreen?data=" + envelopeParam(access, params));
}

// Parents of a hardware node from its "direct_parent_labels".
std::vector<std::wstring> labelParents(const Json::Value& label) {
    std::vector<std::wstring> parents;
    const Json::Value& direct = JsonMember(label, "direct_parent_labels");
    if (direct.isArray()) {
        for (const Json::Value& m : direct) parents.push_back(Utf8ToWide(idText(JsonMember(m, "label_id"))));
    }
    // A label whose "direct_parent_labels" is missing, not an array or empty gets the single
    // parent "0".
    if (parents.empty()) parents.push_back(L"0");
    return parents;
}

// Parents of a PC-hosted folder from the device's shared roots.
std::vector<std::wstring> pcParents(const std::wstring& path, const Json::Value& roots) {
    std::vector<std::wstring> parents;
    if (roots.isArray()) {
        for (const Json::Value& entry : roots) {
            const std::wstring root = DecodeDevicePath(JsonText(entry, "path"));
            // The walk stops at the root equal to `path`, so a root never gets a parent from the
            // roots listed after it.
            if (root == path) break;
            // Each earlier root that is a plain character prefix of `path` pushes the same
            // pcParentPath(path), once per matching root; with the root "D:\a" and the path
            // "D:\a\b", one parent results.
            if (!root.empty() && path.compare(0, root.size(), root) == 0) parents.push_back(pcParentPath(path));
        }
    }
    // A path under no shared root gets the empty path, the tree's top, as its only parent.
    if (parents.empty()) parents.push_back(std::wstring());
    return parents;
}

// The folders above a tree node, as its child pages carry them; false when
// the device does not tell them.
bool readNodeParents(ProcessHelper& ph, const TreeChildrenRequest& rq, DeviceAccess& access,
                     std::vector<std::wstring>& parents) {
    if (!IsPcHostedDevice(rq.faccId)) {
        // Label "0" is the top of a hardware device's tree: its parent is the empty node, found
        // without a request.
        if (rq.labelId == "0") {
            parents.push_back(std::wstring());
            return true;
        }
        Json::Value details;
        const HttpResult r = sendRenewing(ph, rq.faccId, access, [&] {
            const std::string request = "getFolderDetails?access_token=" + q(access.token) + "&label_id=" +
                                        q(rq.labelId);
            // Returning NAME_TOO_LONG from inside the lambda makes sendRenewing fail the step
            // without sending anything.
            if (!fitsBuffer(request, 2048)) return HTTP_RESULT_NAME_TOO_LONG;
            return ph.nasGet(TASK_GET_DETAILS, access.host, access.port, Utf8ToWide(request), details, true);
        });
        if (r != HTTP_RESULT_OK) return false;
        // The parents come from the details' "label" member; labelParents falls back to "0" when
        // none are listed.
        parents = labelParents(JsonMember(details, "label"));
        return true;
    }
    // An empty path is the PC-hosted root, whose parent is the empty node.
    if (rq.path.empty()) {
        parents.push_back(std::wstring());
        return true;
    }
    Json::Value roots;
    const HttpResult r = sendRenewing(ph, rq.faccId, access, [&] {
        Json::Value params(Json::objectValue);
        params["access_token"] = access.token;
        const std::string request = "getRootPath?data=" + envelopeParam(access, params);
        if (!fitsBuffer(request, 2048)) return HTTP_RESULT_NAME_TOO_LONG;
        return ph.nasGet(TASK_LIST_FOLDERS, access.host, access.port, Utf8ToWide(request), roots, true);
    });
    if (r != HTTP_RESULT_OK) return false;
    parents = pcParents(rq.path, JsonMember(roots, "data"));
    return true;
}

// Sends every page of the node's child folders from the asked offset; false
// when a page could not be had.
bool sendChildPages(ProcessHelper& ph, const TreeChildrenRequest& rq, DeviceAccess& access,
                    const std::vector<std::wstring>& parents) {
    const bool pc = IsPcHostedDevice(rq.faccId);
    std::int64_t offset = rq.offset;
    for (;;) {
        Json::Value answer;
        const HttpResult r = sendRenewing(ph, rq.faccId, access, [&] {
            const std::wstring request =
                pc ? pcChildrenRequest(access, rq.path, offset) : labelChildrenRequest(access, rq.labelId, offset);
            if (!fitsBuffer(request, pc ? 4096 : 2048)) return HTTP_RESULT_NAME_TOO_LONG;
            // The PC-hosted root is asked with a page size of 0, since its getRootPath query has
            // no paging; every other node is asked 100 at a time.
            return ph.nasGetPage(TASK_LIST_TREE_CHILDREN, access.host, access.port, request, pc ? "data" : "labels",
                                 pc && rq.path.empty() ? 0 : kTreePage, answer);
        });
        if (r != HTTP_RESULT_OK) return false;
        const Json::Value& count = JsonMember(answer, "count");
        const bool hasCount = count.isNumeric();
        // A missing or non-numeric "count" gives total 0, so a hardware device without one stops
        // after its first page.
        const std::int64_t total = JsonInt(answer, "count", 0);
        // Each page goes out as soon as it arrives, before looking for more; offset != 0 marks it
        // as a page that follows others.
        ph.send(kTreeChildren, new TreeChildrenResult{rq.faccId, rq.labelId, rq.path, offset,
                                                                      rq.requester, parents, offset != 0, answer,
                                                                      rq.requester});
        // For a total of 250 the pages start at 0, 100 and 200; at 200, 300 >= 250 ends the walk.
        // A PC-hosted answer without "count" is one page.
        if ((pc && !hasCount) || offset + kTreePage >= total) return true;
        // A stop-all, or a device that keeps announcing more children while
        // sending none, ends the walk.
        if (ph.engine().isTaskStopped(TASK_LIST_TREE_CHILDREN) || JsonMember(answer, pc ? "data" : "labels").empty())
            return true;
        offset += kTreePage;
    }
}

}  // namespace

// The failed node goes back as a path on a PC-hosted device and as an ANSI label id otherwise, the
// same split listTreeChildrenMain used to build it.
void FolderTrees::sendTreeNodeFailed(const TreeChildrenRequest& request, const std::wstring& node) {
    auto notice = new TreeNodeNotice{request.faccId, {}, {}};
    if (IsPcHostedDevice(request.faccId))
        notice->path = node;
    else
        notice->labelId = WideToAnsi(node);
    ph_.send(kTreeNodeFailed, notice);
}

void FolderTrees::listTreeChildrenMain(TreeChildrenRequest& rq) {
    const std::time_t start = std::time(nullptr);
    const bool pc = IsPcHostedDevice(rq.faccId);
    const std::wstring node = pc ? rq.path : AnsiToWide(rq.labelId);
    DeviceAccess access;
    std::vector<std::wstring> parents;
    // The checks short-circuit, so whichever step fails first produces one failure notice; pages
    // already sent stay sent.
    if (getAccess(ph_, rq.faccId, access) != HTTP_RESULT_OK || !readNodeParents(ph_, rq, access, parents) ||
        !sendChildPages(ph_, rq, access, parents))
        sendTreeNodeFailed(rq, node);
    // Logs the start and end times in whole seconds, on success and failure alike.
    DebugOutput("========== get file list ========= " + std::to_string(start) + ", " +
                std::to_string(std::time(nullptr)) + "\n");
}

// Every failure path sends this result: the node's own text, an empty JSON value and 1, where each
// page sends its members and 0.
void FolderTrees::sendPickerChildren(const DeviceText& request) {
    ph_.send(kPickerChildren,
                   new PickerChildrenResult{request.deviceId, request.text, Json::Value(), 1});
}

void FolderTrees::listPickerChildrenMain(DeviceText& rq) {
    DeviceAccess access;
    if (getAccess(ph_, rq.deviceId, access) != HTTP_RESULT_OK) return sendPickerChildren(rq);
    // A request made obsolete while the access was fetched ends with nothing sent, not even a
    // failure.
    if (ph_.isTaskObsolete(TASK_LIST_PICKER_CHILDREN)) return;
    const bool pc = IsPcHostedDevice(rq.deviceId);
    for (std::int64_t offset = 0;; ) {
        Json::Value answer;
        const HttpResult r = sendRenewing(ph_, rq.deviceId, access, [&] {
            const std::wstring request = pc ? pcChildrenRequest(access, rq.text, offset)
                                            : labelChildrenRequest(access, WideToAnsi(rq.text), offset);
            // Both kinds of device get the 2048 limit here, where the tree walk allows PC-hosted
            // requests 4096.
            if (!fitsBuffer(request, 2048)) return HTTP_RESULT_NAME_TOO_LONG;
            return ph_.nasGetPage(TASK_LIST_PICKER_CHILDREN, access.host, access.port, request,
                                  pc ? "data" : "labels", pc && rq.text.empty() ? 0 : kTreePage, answer);
        });
        if (r != HTTP_RESULT_OK) return sendPickerChildren(rq);
        ph_.send(kPickerChildren,
                       new PickerChildrenResult{rq.deviceId, rq.text,
                                                JsonMember(answer, pc ? "data" : "labels"), 0});
        // The PC-hosted root takes one page: its "total" is the number of
        // members of the whole answer.
        const std::int64_t total = (pc && rq.text.empty()) ? static_cast<std::int64_t>(answer.size())
                                                           : JsonInt(answer, "count", 0);
        offset += kTreePage;
        if (offset >= total) break;
        if (ph_.engine().isTaskStopped(TASK_LIST_PICKER_CHILDREN) || JsonMember(answer, pc ? "data" : "labels").empty())
            break;
    }
}
