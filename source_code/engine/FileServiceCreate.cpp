// Creating folders (PC-hosted devices) and labels (hardware devices): one at
// a time, a whole relative path, and the "new folder" command with a free
// numbered name.

#include "engine/FileServiceJobs.h"
#include "engine/ResultKinds.h"

#include "engine/DeviceConnection.h"
#include "engine/FileServiceCommon.h"
#include "engine/FileServiceRecords.h"
#include "engine/FileServiceUi.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

using namespace fileservice;

namespace {
// Code of a device that already has a label of that name at that place.
constexpr int kLabelExists = 2046;
// Names tried by the new-folder command before it gives up ("name",
// "name2" .. "name100"): a device that refuses every name cannot keep the
// worker busy for ever.
constexpr int kMaxNewFolderAttempts = 100;
}  // namespace

HttpResult ProcessHelper::createNasFolder(const NasFolderRequest& rq, Json::Value& answer) {
    DeviceAccess access;
    HttpResult r = getAccess(*this, rq.facc_id, access);
    if (r != HTTP_RESULT_OK) return r;
    r = sendRenewing(*this, rq.facc_id, access, [&] {
        std::string request;
        if (IsPcHostedDevice(rq.facc_id)) {
            Json::Value params(Json::objectValue);
            params["access_token"] = access.token;
            params["path"] = WideToUtf8(rq.parent_path + L"\\" + rq.name);
            request = "createFolder?data=" + envelopeParam(access, params);
        } else {
            request = "createLabel?access_token=" + q(access.token) + "&parent_id=" + q(rq.parent_label_id) +
                      "&name=" + UrlEncodeComponent(rq.name);
        }
        if (!fitsBuffer(request, 4096)) return HTTP_RESULT_NAME_TOO_LONG;
        return nasGet(rq.task_id, access.host, access.port, Utf8ToWide(request), answer);
    });
    if (r == HTTP_RESULT_OK && JsonInt(answer, "code", 0) != 0) r = HTTP_RESULT_DEVICE_ERROR;
    return r;
}

bool ProcessHelper::createNasLabelPath(const std::string& deviceId, const std::wstring& base,
                                       const std::wstring& relativePath, std::wstring* deepest) {
    std::vector<std::wstring> prefixes;
    for (std::wstring p = relativePath; !p.empty(); p = GetParentPath(p, L'\\')) prefixes.push_back(p);
    const bool pc = IsPcHostedDevice(deviceId);
    std::wstring current = base;
    for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
        std::wstring prefix = *it;
        ReplaceAll(prefix, L"\\\\", L"\\");
        const std::wstring name = GetFileName(prefix, L'\\');
        if (name.empty()) continue;
        NasFolderRequest rq{deviceId, current, name, current, TASK_BACKUP_FILE_CHANGES};
        Json::Value answer;
        HttpResult r = createNasFolder(rq, answer);
        if (pc) {
            if (r != HTTP_RESULT_OK) return false;
            current = current + L"\\" + name;
            continue;
        }
        // An answer without a usable id would file the rest of the path
        // under the wrong label: that is a failure.
        std::int64_t id = 0;
        if (r == HTTP_RESULT_OK) {
            id = JsonInt(answer, "label_id", 0);
        } else if (JsonInt(answer, "code", 0) == kLabelExists) {
            const Json::Value& dup = JsonMember(answer, "duplicate_labels");
            if (dup.isArray() && !dup.empty()) id = JsonInt(dup[0], "label_id", 0);
        }
        if (id <= 0) return false;
        current = Utf8ToWide(std::to_string(id));
    }
    if (deepest) *deepest = current;
    return true;
}

void NewFolder::newFolderMain(NewFolderJob& job) {
    DeviceAccess access;
    if (getAccess(ph_, job.facc_id, access) != HTTP_RESULT_OK) return;
    for (int n = 1; n <= kMaxNewFolderAttempts; ++n) {
        const std::wstring name = n == 1 ? job.name : job.name + std::to_wstring(n);
        NasFolderRequest rq{job.facc_id, job.parent, name, job.parent, job.queue_id};
        Json::Value answer;
        HttpResult r = ph_.createNasFolder(rq, answer);
        if (r == HTTP_RESULT_OK) {
            UiDevicesTreeRequestChildFolders(ph_, job.facc_id, job.parent);
            break;
        }
        showErrorToast(ph_, r);
        if (JsonInt(answer, "code", 0) != kLabelExists) break;
    }
    // The place on screen is listed again where it is (page, scroll
    // position and selection kept).
    ph_.send(kFolderCreated, new NewFolderJob(job));
}
