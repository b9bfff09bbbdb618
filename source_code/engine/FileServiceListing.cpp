// Label and folder listing: the four page queries and their handlers.

#include "engine/FileServiceJobs.h"
#include "engine/ResultKinds.h"

#include "engine/FileServiceCommon.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "store/DBHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

using namespace fileservice;

namespace {

// Any sort type other than name or time gives "", which is sent as an empty sort_by.
const char* sortBy(int sortType) {
    if (sortType == SORT_TYPE_NAME) return "name";
    if (sortType == SORT_TYPE_TIME) return "time";
    return "";
}

// The search text sent for a hardware device: the part after the last
// backslash, percent-encoded as a whole query value (so "&" or "=" in it
// cannot start another parameter).
std::string hardwareKeyword(const std::wstring& keyword) {
    // Only the last path part is searched: L"docs\\a&b" sends the encoding of "a&b". An empty
    // keyword gives an empty value.
    return UrlEncodeComponent(GetFileName(keyword, L'\\'));
}

// A page request to a hardware device; the answer keeps the page of its
// list `member`.
HttpResult sendHardware(ProcessHelper& ph, int queueId, const DeviceAccess& access, const std::string& request,
                        const char* member, std::int64_t limit, Json::Value& answer) {
    // Too-long requests fail before any network use. nasGetPage keeps the page from the list under
    // `member`, cut to `limit`, and checkAnswerCode judges the device's own code.
    if (!fitsBuffer(request, 2048)) return HTTP_RESULT_NAME_TOO_LONG;
    HttpResult r = ph.nasGetPage(queueId, access.host, access.port, Utf8ToWide(request), member, limit, answer);
    return checkAnswerCode(ph, queueId, r, answer);
}

// Shared by the folder and file listings of PC-hosted devices; `folders` sets the "folder" flag,
// the size limit and the root case.
HttpResult queryPcItems(ProcessHelper& ph, int queueId, const PathListRequest& rq, Json::Value& answer,
                        bool folders) {
    DeviceAccess access;
    HttpResult r = getAccess(ph, rq.faccId, access);
    if (r != HTTP_RESULT_OK) return r;
    return sendRenewing(ph, rq.faccId, access, [&] {
        Json::Value params(Json::objectValue);
        params["access_token"] = access.token;
        std::string request;
        // A folder listing with no path asks for the roots. It sends only the token: no path,
        // sorting, paging or keyword.
        if (folders && rq.path.empty()) {
            request = "getRootPath?data=" + envelopeParam(access, params);
        } else {
            params["path"] = WideToUtf8(rq.path);
            params["sort_by"] = sortBy(rq.sortType);
            params["asc"] = rq.asc;
            params["offset"] = static_cast<Json::Int64>(rq.offset);
            params["limit"] = static_cast<Json::Int64>(rq.limit);
            params["folder"] = folders ? 1 : 0;
            // A keyword switches to the search request; it sends the same parameters plus
            // "keyword".
            if (rq.keyword.empty()) {
                request = "getFileListBySplitScreen?data=" + envelopeParam(access, params);
            } else {
                params["keyword"] = WideToUtf8(rq.keyword);
                request = "searchFileBySplitScreen?data=" + envelopeParam(access, params);
            }
        }
        // The envelope may be up to 4096 bytes for folder listings and 10240 bytes for file
        // listings.
        if (!fitsBuffer(request, folders ? 4096 : 10240)) return HTTP_RESULT_NAME_TOO_LONG;
        // The roots come in one answer, whole.
        const std::int64_t keep = folders && rq.path.empty() ? 0 : rq.limit;
        const HttpResult sent =
            ph.nasGetPage(queueId, access.host, access.port, Utf8ToWide(request), "data", keep, answer);
        return checkAnswerCode(ph, queueId, sent, answer);
    });
}

// A failure is sent as a page would be: not when a newer listing of the
// same kind is already waiting, and naming its device and place.
void sendFailure(ProcessHelper& ph, int queueId, bool filePane, const std::string& faccId, const std::string& labelId,
                 const std::wstring& path, HttpResult r, const Json::Value& answer) {
    // A failure is dropped when a newer request of the same queue is waiting. Otherwise its text
    // comes from the device's answer.
    if (ph.isTaskObsolete(queueId)) return;
    auto failure = new ListFailure{filePane, {}, faccId, labelId, path};
    ph.getNasErrorText(failure->text, r, answer);
    ph.send(kListFailed, failure);
}

// Runs one listing of the browse views with `query` and sends its page as the
// result of `kind`, or its failure, naming the listed place.
template <int Id, class Result, class Request, class Query>
void sendListing(ProcessHelper& ph, const ResultKind<Id, Result>& kind, const Request& rq, bool filePane,
                 const std::string& labelId, const std::wstring& path, int linkGroup, Query query) {
    // The obsolete checks use the result kind's Id as the queue id, not any id from the request.
    const int queueId = Id;
    Json::Value answer;
    const HttpResult r = query(answer);
    if (r != HTTP_RESULT_OK) return sendFailure(ph, queueId, filePane, rq.faccId, labelId, path, r, answer);
    // Checked again after a successful query, since a newer listing may have arrived while this
    // one waited on the device.
    if (ph.isTaskObsolete(queueId)) return;
    ph.send(kind, new Result{rq, answer}, linkGroup);
}

}  // namespace

// Child labels of rq.labelId, one page; with a keyword, a fuzzy search under that label instead.
// The child query always sends an empty keyword and search=false.
HttpResult ProcessHelper::queryNasLabels(int queueId, const LabelListRequest& rq, Json::Value& answer) {
    DeviceAccess access;
    HttpResult r = getAccess(*this, rq.faccId, access);
    if (r != HTTP_RESULT_OK) return r;
    const std::string asc = rq.asc ? "true" : "false";
    return sendRenewing(*this, rq.faccId, access, [&] {
        std::string request;
        if (rq.keyword.empty()) {
            request = "getParentOrSonLabels?access_token=" + q(access.token) + "&son=true&search=false&parent_id=" +
                      q(rq.labelId) + "&sort_by=" + sortBy(rq.sortType) + "&asc=" + asc + "&keyword=&limit=" +
                      std::to_string(rq.limit) + "&offset=" + std::to_string(rq.offset);
        } else {
            request = "fuzzySearchLabels?access_token=" + q(access.token) + "&label_id=" + q(rq.labelId) +
                      "&sort_by=" + sortBy(rq.sortType) + "&asc=" + asc +
                      "&keyword=" + hardwareKeyword(rq.keyword) + "&limit=" + std::to_string(rq.limit) +
                      "&offset=" + std::to_string(rq.offset);
        }
        return sendHardware(*this, queueId, access, request, "labels", rq.limit, answer);
    });
}

HttpResult ProcessHelper::queryNasFiles(int queueId, const LabelListRequest& rq, Json::Value& answer,
                                        bool forceFolderMode) {
    DeviceAccess access;
    HttpResult r = getAccess(*this, rq.faccId, access);
    if (r != HTTP_RESULT_OK) return r;
    // Folder mode when the caller forces it or the database is not in label mode; label mode only
    // otherwise.
    int browseMode = (forceFolderMode || !DBHelper::getInstance().isLabelMode()) ? BROWSE_MODE_FOLDER
                                                                                 : BROWSE_MODE_LABEL;
    return sendRenewing(*this, rq.faccId, access, [&] {
        // sort_by is "name" only for SORT_TYPE_NAME and empty otherwise, unlike sortBy. The parent
        // is sent as a one-element parent_ids list, and the keyword is always sent, empty when
        // none.
        const std::string request = "searchFiles?access_token=" + q(access.token) +
                                    "&type=0&browse_mode=" + std::to_string(browseMode) +
                                    "&sort_by=" + (rq.sortType == SORT_TYPE_NAME ? "name" : "") +
                                    "&asc=" + (rq.asc ? "true" : "false") +
                                    "&keyword=" + hardwareKeyword(rq.keyword) + "&parent_ids=[" + q(rq.labelId) +
                                    "]&limit=" + std::to_string(rq.limit) + "&offset=" + std::to_string(rq.offset);
        return sendHardware(*this, queueId, access, request, "contents", rq.limit, answer);
    });
}

HttpResult ProcessHelper::queryWinNasFolders(int queueId, const PathListRequest& rq, Json::Value& answer) {
    return queryPcItems(*this, queueId, rq, answer, true);
}

HttpResult ProcessHelper::queryWinNasFiles(int queueId, const PathListRequest& rq, Json::Value& answer) {
    return queryPcItems(*this, queueId, rq, answer, false);
}

void FolderListing::listLabelsMain(LabelListRequest& rq) {
    // Label pages go to the main view's link group with filePane false; the label id names the
    // listed place.
    sendListing(ph_, kLabelPage, rq, false, rq.labelId, L"", LINK_GROUP_MAIN_VIEW,
                                 [&](Json::Value& a) { return ph_.queryNasLabels(TASK_LIST_LABELS, rq, a); });
}

void FolderListing::listLabelFilesMain(LabelListRequest& rq) {
    // File pages go to the file pane (filePane true) in no link group.
    sendListing(ph_, kLabelFilePage, rq, true, rq.labelId, L"", LINK_GROUP_NONE,
                                 [&](Json::Value& a) { return ph_.queryNasFiles(TASK_LIST_LABEL_FILES, rq, a); });
}

void FolderListing::listFoldersMain(PathListRequest& rq) {
    // Folder listings name their place by path, so the label id is empty.
    sendListing(ph_, kFolderPage, rq, false, "", rq.path, LINK_GROUP_MAIN_VIEW,
                [&](Json::Value& a) { return ph_.queryWinNasFolders(TASK_LIST_FOLDERS, rq, a); });
}

void FolderListing::listFolderFilesMain(PathListRequest& rq) {
    sendListing(ph_, kFolderFilePage, rq, true, "", rq.path, LINK_GROUP_NONE,
                [&](Json::Value& a) { return ph_.queryWinNasFiles(TASK_LIST_FOLDER_FILES, rq, a); });
}
