// The rules the main window's commands share on the browse views'
// selections.
#include "ui_routines/BrowseSelection.h"

#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "engine/FileServiceUi.h"
#include "engine/HttpResult.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/ItemJson.h"

#include <climits>
#include <mutex>
#include <optional>

namespace {

// The private space (label 1) and the shared space (label 2) are never
// copied. Ids are read as numbers or decimal text; anything else reads 0.
bool isSpaceLabel(const Json::Value& item)
{
    // Member types other than a string or an integer leave the text empty, so such items are never
    // treated as spaces.
    const Json::Value& id = JsonMember(item, "label_id");
    std::string text;
    if (id.isString())
        text = id.asString();
    else if (const std::optional<std::int64_t> n = JsonInteger<std::int64_t>(id))
        text = std::to_string(*n);
    return text == "1" || text == "2";
}

}  // namespace

CopyListOutcome BuildCopyList(const BrowseLocation& here, const Json::Value& labels, const Json::Value& files,
                              bool isCopy)
{
    CopyListOutcome out;
    // An empty device id returns the default outcome: nothing written and no refusal toast.
    if (here.facc_id.empty()) return out;  // the home page has no items
    // At a device's root only a hardware device's own labels are cut, as
    // the root's menu offers; nothing there is copied.
    if (AtDeviceRoot(here) && (isCopy || !RootCutAllowed(here.facc_id, labels))) return out;
    // Only labels are checked. One space label anywhere in the selection refuses the whole copy or
    // cut.
    for (const Json::Value& item : labels) {
        if (isSpaceLabel(item)) {
            out.refusal = isCopy ? L"不允许复制 私人空间/共享空间!" : L"不允许剪切 私人空间/共享空间!";
            return out;
        }
    }
    Json::Value list(Json::objectValue);
    list["is_copy"] = isCopy;
    list["facc_id"] = here.facc_id;
    list["parent_label_id"] = here.label_id;
    // When files and labels are both selected, only the files are listed and is_file is true.
    if (!files.empty()) {
        list["is_file"] = true;
        list["infos"] = files;
    } else if (!labels.empty()) {
        list["is_file"] = false;
        list["infos"] = labels;
    } else {
        // An empty selection writes nothing and shows no toast.
        return out;
    }
    out.write = true;
    out.list = std::move(list);
    return out;
}

bool AtDeviceRoot(const BrowseLocation& here)
{
    if (here.facc_id.empty()) return false;
    // A PC-hosted device is at its root when its path is empty. A hardware device is at its root
    // when its label id is empty or "0".
    return IsPcHostedDevice(here.facc_id) ? here.path.empty() : (here.label_id.empty() || here.label_id == "0");
}

bool RootCutAllowed(const std::string& deviceId, const Json::Value& labels)
{
    // PC-hosted devices, and a labels value that is empty or not an array, never allow a root cut.
    if (IsPcHostedDevice(deviceId) || !labels.isArray() || labels.empty()) return false;
    for (const Json::Value& item : labels) {
        const std::int64_t type = ItemInt64(item, "type");
        // A type outside int range refuses before it can be truncated by the cast to int.
        if (type < INT_MIN || type > INT_MAX || isSystemLabelType(static_cast<int>(type), false)) return false;
    }
    return true;
}

bool BrowseItemId(const std::string& deviceId, const Json::Value& item, bool isFile, std::string& out)
{
    if (IsPcHostedDevice(deviceId)) {
        // For a PC-hosted item the id is the decoded path as UTF-8. An empty decoded path has no
        // id.
        const std::wstring path = DecodeDevicePath(JsonText(item, "path"));
        if (path.empty()) return false;
        out = WideToUtf8(path);
        return true;
    }
    const Json::Value& id = JsonMember(item, isFile ? "file_id" : "label_id");
    // Booleans and negative numbers are refused. A non-negative integer becomes its decimal text,
    // so 42 gives "42".
    if (id.isIntegral() && !id.isBool() && id.isInt64() && id.asInt64() >= 0) {
        out = std::to_string(id.asInt64());
        return true;
    }
    if (!id.isString()) return false;
    const std::string text = id.asString();
    // Text ids must be 1 to 19 ASCII digits, with no sign and no spaces. For example "0042" passes
    // unchanged and "-1" is refused.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = text;
    return true;
}

bool HomeRefreshDue(std::int64_t now, std::int64_t& last)
{
    const std::int64_t since = now - last;
    // last == 0 means no refresh yet, so the first call is always due. Example: with last 100, now
    // 103 is not due, while now 104 is due and sets last to 104. Now 90 is due because the clock
    // went back.
    if (since >= 0 && since <= 3 && last != 0) return false;
    last = now;
    return true;
}
