// Paste: checks in the order the user sees them, then one job.

#include "ui_routines/Paste.h"

#include "engine/FileServiceRoutes.h"
#include "engine/TransferRoutes.h"

#include "engine/Clipboard.h"
#include "engine/DeviceConnection.h"
#include "engine/HttpResult.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/WeakHintUI.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <variant>

namespace {

constexpr std::size_t kMaxLocalFiles = 1000;
constexpr std::size_t kMaxDeviceItems = 100;

PastePlan refusePaste(std::wstring text)
{
    PastePlan plan;
    plan.toast = std::move(text);
    plan.isError = true;
    return plan;
}

std::wstring reduceBackslashes(std::wstring path)
{
    ReplaceAll(path, L"\\\\\\\\", L"\\");
    ReplaceAll(path, L"\\\\", L"\\");
    return path;
}


// A 64-bit id given as a number or as decimal text; false for anything else.
bool readId(const Json::Value& v, std::int64_t& out)
{
    if (v.isBool()) return false;
    if (v.isInt64()) {
        out = v.asInt64();
        return out >= 0;
    }
    if (!v.isString()) return false;
    const std::string s = v.asString();
    if (s.empty() || s.size() > 19) return false;
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        const int d = c - '0';
        if (n > (std::numeric_limits<std::int64_t>::max() - d) / 10) return false;
        n = n * 10 + d;
    }
    out = n;
    return true;
}

bool readIdText(const std::wstring& s, std::int64_t& out) { return readId(Json::Value(WideToUtf8(s)), out); }

std::int64_t sizeOf(const Json::Value& item, const char* key)
{
    const std::int64_t n = JsonInt(item, key, 0);
    return n < 0 ? 0 : n;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "已粘贴", naming the place when it has a name.
std::wstring pastedInto(const std::wstring& place)
{
    return place.empty() ? std::wstring(L"已粘贴") : L"已粘贴到 " + place;
}

// Whether two folder paths of a PC-hosted device name the same folder: its
// paths ignore case, repeated backslashes and a trailing separator.
bool samePcFolder(std::wstring a, std::wstring b)
{
    auto tidy = [](std::wstring& p) {
        p = reduceBackslashes(p);
        while (p.size() > 1 && isSeparator(p.back())) p.pop_back();
        for (wchar_t& c : p) c = static_cast<wchar_t>(std::towlower(c));
    };
    tidy(a);
    tidy(b);
    return !a.empty() && a == b;
}

PastePlan withJob(PasteJob job, std::wstring toast)
{
    PastePlan plan;
    plan.job = std::move(job);
    plan.toast = std::move(toast);
    return plan;
}

PastePlan planLocalFiles(const PasteInput& in, const std::string& deviceId, const std::wstring& targetId)
{
    if (!in.dropped && in.localFiles.size() > kMaxLocalFiles)
        return refusePaste(L"单次最多只能操作1000个文件/目!");
    if (targetId != L"1" && targetId != L"2" && in.isSystemLabel && in.isSystemLabel(WideToUtf8(targetId))) {
        for (const std::wstring& path : in.localFiles)
            if (in.isDirectory && in.isDirectory(path)) return refusePaste(L"不支持复制(移动)目录到类型目录!");
    }
    return withJob(std::make_unique<AddUploadJob>(AddUploadJob{deviceId, targetId, in.localFiles}),
                   L"正在上传，请稍候...");
}

// Hardware labels holding the destination: the destination itself and,
// when it is the current place, the labels above it.
bool holdsTarget(std::int64_t label, const std::wstring& targetId, const std::vector<std::string>& chain)
{
    const std::string id = std::to_string(label);
    if (Utf8ToWide(id) == targetId) return true;
    return std::find(chain.begin(), chain.end(), id) != chain.end();
}

PastePlan planSameDevice(const ClipboardItems& list, const std::string& deviceId, const std::wstring& targetId,
                         const std::wstring& targetName, const std::vector<std::string>& chain)
{
    const bool pc = IsPcHostedDevice(deviceId);
    // Into the folder the items lie in: a move goes nowhere, and a hardware
    // device's copy files them under a parent they already have. Not sent.
    // (Checked once the items were read: a list that is not the client's
    // own does nothing at all.)
    const bool alreadyThere = pc ? samePcFolder(Utf8ToWide(list.parent_label_id), targetId)
                                 : Utf8ToWide(list.parent_label_id) == targetId;
    // Its queue, the device's operation queue, is named when it is posted.
    auto job = std::make_unique<NasOperationJob>();
    job->facc_id = deviceId;
    job->source_parent = pc ? reduceBackslashes(Utf8ToWide(list.parent_label_id)) : Utf8ToWide(list.parent_label_id);
    job->destination = targetId;
    job->is_copy = list.is_copy;
    job->suppress_result = 0;
    std::size_t counted = 0;
    std::size_t nested = 0;  // hardware labels the destination lies in: left out
    for (const Json::Value& item : list.infos) {
        if (pc) {
            const std::wstring path = DecodeDevicePath(JsonText(item, "path"));
            job->items[path] = list.is_file;
            if (!list.is_file && IsSameOrAncestorPath(path, targetId)) ++counted;
            continue;
        }
        std::int64_t id = 0;
        if (!readId(JsonMember(item, list.is_file ? "file_id" : "label_id"), id)) return PastePlan{};
        if (!list.is_file && holdsTarget(id, targetId, chain)) {
            ++nested;
            continue;
        }
        job->items[std::to_wstring(id)] = list.is_file;
        if (!list.is_file && JsonInt(item, "type", 0) > 1) ++counted;
    }
    if (alreadyThere && (!list.is_copy || !pc))
        return refusePaste(targetName.empty() ? std::wstring(L"所选项目已在该文件夹中")
                                              : L"所选项目已在 " + targetName + L" 中");
    // A cut is emptied from the clipboard only once its move is posted; a
    // refused cut stays there as it was.
    PastePlan plan;
    const bool all = counted == list.infos.size();
    if (pc) {
        if (all) {
            plan.toast = L"目标文件夹是源文件夹的子文件夹";
            plan.isError = true;
            return plan;
        }
        plan.toast = pastedInto(targetName) + (counted ? L" [将会过滤目标与源文件夹存在包含关系的文件夹]" : L"");
    } else {
        if (nested == list.infos.size()) {
            plan.toast = L"目标文件夹是源文件夹的子文件夹";
            plan.isError = true;
            return plan;
        }
        if (counted + nested == list.infos.size()) {
            plan.toast = list.is_copy ? L"不支持对系统目录进行复制操作" : L"不支持对系统目录进行移动操作";
            plan.isError = true;
            return plan;
        }
        plan.toast = pastedInto(targetName) +
                     (nested         ? L" [将会过滤目标与源文件夹存在包含关系的文件夹]"
                      : !counted     ? L""
                      : list.is_copy ? L" [不支持对系统目录进行复制操作，将会过滤系统目录]"
                                     : L" [不支持对系统目录进行移动操作，将会过滤系统目录]");
    }
    plan.emptyClipboard = !list.is_copy;
    plan.job = std::move(job);
    return plan;
}

bool transferItem(const Json::Value& item, const ClipboardItems& list, bool toPc, Json::Value& out)
{
    const bool fromPc = IsPcHostedDevice(list.facc_id);
    out = Json::Value(Json::objectValue);
    if (fromPc) {
        out["name"] = WideToUtf8(DecodeDeviceText(JsonText(item, "name")));
        out["path"] = WideToUtf8(DecodeDevicePath(JsonText(item, "path")));
        out["is_dir"] = static_cast<Json::Int64>(JsonInt(item, "is_dir", 0));
        out["size"] = static_cast<Json::Int64>(sizeOf(item, "size"));
        if (!toPc) {
            out["type"] = 1;
            return true;
        }
        out["type"] = 2;
        out["id"] = 0;
        out["owner_id"] = 0;
        out["from_time"] = 0;
        out["to_time"] = 0;
        return true;
    }
    std::int64_t id = 0;
    if (!readId(JsonMember(item, list.is_file ? "file_id" : "label_id"), id)) return false;
    out["name"] = JsonText(item, list.is_file ? "file_name" : "name");
    out["path"] = "";
    out["type"] = 1;
    out["id"] = static_cast<Json::Int64>(id);
    out["owner_id"] = static_cast<Json::Int64>(JsonInt(item, list.is_file ? "user_id" : "owner_id", 0));
    out["from_time"] = 0;
    out["to_time"] = 0;
    out["is_dir"] = !list.is_file;
    out["size"] = static_cast<Json::Int64>(list.is_file ? sizeOf(item, "file_size") : 0);
    return true;
}

PastePlan planOtherDevice(const ClipboardItems& list, const std::string& deviceId, const std::wstring& targetId,
                          const std::wstring& targetName)
{
    if (!list.is_copy) return refusePaste(L"不支持在不同设备之间进行移动操作");
    const bool fromPc = IsPcHostedDevice(list.facc_id);
    const bool fromHw = IsHardwareDevice(list.facc_id);
    const bool toPc = IsPcHostedDevice(deviceId);
    const bool toHw = IsHardwareDevice(deviceId);
    if (fromHw && toHw) return refusePaste(L"暂不支持在硬件Nas之间进行复制/移动操作");
    auto job = std::make_unique<DeviceTransferJob>();
    job->source_facc_id = list.facc_id;
    job->destination_facc_id = deviceId;
    job->items = Json::Value(Json::arrayValue);
    if (fromPc && toHw) {
        if (!readIdText(targetId, job->to_id)) return PastePlan{};
        job->transfer_mode = TRANSFER_MODE_TO_LABEL;
    } else if (toPc) {
        job->to_path = targetId;
        job->transfer_mode = TRANSFER_MODE_TO_PATH;
    } else {
        return PastePlan{};  // a device kind this copy does not know
    }
    for (const Json::Value& item : list.infos) {
        Json::Value one;
        if (!transferItem(item, list, toPc, one)) return PastePlan{};
        job->items.append(one);
    }
    return withJob(std::move(job), pastedInto(targetName));
}

}  // namespace

bool IsSameOrAncestorPath(const std::wstring& folder, const std::wstring& target)
{
    std::wstring f = folder;
    while (f.size() > 1 && isSeparator(f.back())) f.pop_back();
    if (f.empty() || target.size() < f.size() || target.compare(0, f.size(), f) != 0) return false;
    if (target.size() == f.size()) return true;
    return isSeparator(f.back()) || isSeparator(target[f.size()]);
}

bool IsStrictSystemLabelType(const Json::Value& node)
{
    const Json::Value& type = JsonMember(node, "type");
    const std::optional<std::int64_t> n = JsonInteger<std::int64_t>(type);
    if (!n) return false;
    const std::int64_t t = *n;
    return (t >= 2 && t <= 8) || (t >= 31 && t <= 34);
}

PastePlan PlanPaste(const PasteInput& in)
{
    const BrowseLocation& here = in.location;
    if (here.facc_id.empty()) return {};
    std::string deviceId = in.deviceId;
    std::wstring targetId = in.targetId;
    std::wstring targetName = in.targetName;
    if (deviceId.empty() && targetId.empty()) {
        deviceId = here.facc_id;
        targetId = IsPcHostedDevice(deviceId) ? here.path : Utf8ToWide(here.label_id);
        targetName = here.name;
    }
    if (targetId.empty() || targetId == L"0") return refusePaste(L"不支持复制(移动)目录到根目录下!");
    if (!IsPcHostedDevice(deviceId)) {
        std::int64_t label = 0;
        if (!readIdText(targetId, label)) return {};  // a hardware place is a label id
    }
    if (!in.localFiles.empty()) return planLocalFiles(in, deviceId, targetId);

    if (!in.hasJson) return refusePaste(L"没有可粘贴的内容");
    if (!in.json.isObject() || JsonMember(in.json, "facc_id").isNull()) return {};
    const Json::Value& infos = JsonMember(in.json, "infos");
    if (infos.isArray() && infos.size() > kMaxDeviceItems) return refusePaste(L"单次最多只能操作100个文件/目录");
    // Text of another program, or a list that is not the client's own shape,
    // or one naming a device the account does not hold: nothing happens.
    ClipboardItems list;
    if (!ParseClipboardItems(in.json, list)) return {};
    if (!in.isBoundDevice || !in.isBoundDevice(list.facc_id)) return {};

    if (list.facc_id == deviceId) {
        const bool intoHere = deviceId == here.facc_id && Utf8ToWide(here.label_id) == targetId;
        std::vector<std::string> above = intoHere ? in.labelChain : std::vector<std::string>{};
        above.insert(above.end(), in.labelsAbove.begin(), in.labelsAbove.end());
        return planSameDevice(list, deviceId, targetId, targetName, above);
    }
    return planOtherDevice(list, deviceId, targetId, targetName);
}

bool PasteNeedsLabelsAbove(const PastePlan& plan, std::string& deviceId, std::string& labelId)
{
    const NasOperationJob* job = plan.jobAs<NasOperationJob>();
    if (!job || IsPcHostedDevice(job->facc_id)) return false;
    for (const auto& [id, isFile] : job->items) {
        if (isFile) continue;
        deviceId = job->facc_id;
        labelId = WideToUtf8(job->destination);
        return true;
    }
    return false;
}

namespace {

// One call operator per kind of a paste's job.
template <class... Posts>
struct PostEach : Posts... {
    using Posts::operator()...;
};

// Pastes waiting for the device to name the labels above their destination,
// with the clipboard they were read from (UI thread only).
struct WaitingPaste {
    PasteInput input;
    ProcessHelper* engine;  // the one the device was asked on
    SystemClipboard* clipboard;
};
std::map<std::uint64_t, WaitingPaste>& waitingPastes()
{
    static std::map<std::uint64_t, WaitingPaste> pastes;
    return pastes;
}

}  // namespace

void PasteItems(const WindowContext& context, const std::string& deviceId, const std::wstring& targetId,
                const std::wstring& targetName)
{
    PasteInput in;
    in.location = context.mainWindow.currentLocation();
    in.deviceId = deviceId;
    in.targetId = targetId;
    in.targetName = targetName;
    if (in.location.facc_id.empty()) return;
    in.localFiles = ReadClipboardFiles(context.clipboard);
    if (in.localFiles.empty()) in.hasJson = ReadClipboardJson(context.clipboard, in.json);
    in.isBoundDevice = [&engine = context.engine](const std::string& id) {
        DeviceConnection record;
        return engine.getDeviceConnection(id, record);
    };
    in.isSystemLabel = [here = in.location](const std::string& labelId) {
        // Until the folder pane lists its own items, the current place's node
        // is the only label known here.
        return labelId == here.label_id && IsStrictSystemLabelType(here.node);
    };
    in.labelChain = context.mainWindow.currentLabelChain();
    in.isDirectory = [](const std::wstring& path) {
        std::error_code ec;
        return std::filesystem::is_directory(std::filesystem::path(path), ec);
    };
    CarryOutPaste(context.engine, in, context.clipboard);
}

void CarryOutPaste(ProcessHelper& engine, const PasteInput& in, SystemClipboard& clipboard)
{
    PastePlan plan = PlanPaste(in);
    std::string deviceId, labelId;
    if (!in.labelsAboveAsked && PasteNeedsLabelsAbove(plan, deviceId, labelId)) {
        // A label filed under several parents may lie below a pasted label
        // by a way the breadcrumb does not show: the device is asked first.
        static std::uint64_t tickets = 0;
        const std::uint64_t ticket = ++tickets;
        PasteInput waiting = in;
        waiting.labelsAboveAsked = true;
        waitingPastes()[ticket] = WaitingPaste{std::move(waiting), &engine, &clipboard};
        auto check = new PasteCheckJob;
        check->ticket = ticket;
        check->facc_id = deviceId;
        check->label_id = labelId;
        engine.postFifo(kPasteCheck, check);
        return;
    }
    if (plan.emptyClipboard) {
        // A cut is taken off the clipboard only while it is still there (the
        // user may have copied something else while the device was asked).
        Json::Value now;
        if (!in.labelsAboveAsked || (ReadClipboardJson(clipboard, now) && now == in.json)) clipboard.clear();
    }
    // Each kind of job through its route (a kind without a post here does
    // not compile).
    std::visit(PostEach{
                   [](std::monostate) {},
                   [&](std::unique_ptr<AddUploadJob>& job) { engine.postFifo(kAddUpload, std::move(job)); },
                   [&](std::unique_ptr<NasOperationJob>& job) {
                       const int queue = engine.registerTaskQueue(
                           job->facc_id + QueueSuffix::NAS_FILE_OR_LABEL_OPERATION, TASK_NAS_FILE_OR_LABEL_OPERATION);
                       job->queue_id = queue;
                       engine.postFifo(kNasFileOrLabelOperation, queue, job.release());
                   },
                   // Every copy between devices the user was told of is sent:
                   // one pasted while another waits does not replace it.
                   [&](std::unique_ptr<DeviceTransferJob>& job) { engine.postFifo(kTransferToDevice, std::move(job)); },
               },
               plan.job);
    if (!plan.toast.empty())
        if (WeakHintUI* bar = WeakHintUI::getMainInstance()) bar->show(plan.toast, plan.isError);
}

void FinishPasteCheck(const PasteCheckJob& check)
{
    auto it = waitingPastes().find(check.ticket);
    if (it == waitingPastes().end()) return;
    PasteInput in = std::move(it->second.input);
    ProcessHelper& engine = *it->second.engine;
    SystemClipboard& clipboard = *it->second.clipboard;
    waitingPastes().erase(it);
    // Without the device's answer the paste goes on with what is known here;
    // the device itself refuses a label moved below itself.
    if (check.known) in.labelsAbove = check.ancestors;
    CarryOutPaste(engine, in, clipboard);
}


