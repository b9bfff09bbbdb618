/*
 * Decides, without posting anything, what 确定 in the save window does. planSave checks the item
 * count first, then whether source and destination are one device (a keyed copy job), then refuses
 * a pair of hardware devices, and otherwise fills a transfer job whose item records come from one
 * of three converters chosen by the two device kinds. A pair it cannot fill leaves kind at
 * Nothing.
 */
#include "save/SavePlan.h"

#include "engine/FileServiceCommon.h"
#include "engine/HttpResult.h"
#include "quillmerecommon/DeviceKind.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/ItemJson.h"

#include <cerrno>
#include <cstdlib>

namespace {

int intOf(const Json::Value& item, const char* name) { return static_cast<int>(JsonInt(item, name, 0)); }

// Paths and names are decoded from the device's form, then sent as UTF-8.
std::string pathOf(const Json::Value& item) { return WideToUtf8(DecodeDevicePath(JsonText(item, "path"))); }

std::string nameOf(const Json::Value& item)
{
    return WideToUtf8(DecodeDeviceText(JsonText(item, "name")));
}

// A label id of the destination: decimal digits only, so that no text can
// turn into the device's root label 0 by accident.
bool readLabelId(const std::wstring& text, std::int64_t& out)
{
    const std::string s = WideToAnsi(text);
    // At most 19 digits, since 20 digits always exceed the int64 range; a 19-digit value above the
    // maximum makes strtoll set errno to ERANGE, and the id is refused.
    if (s.empty() || s.size() > 19) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    errno = 0;
    out = std::strtoll(s.c_str(), nullptr, 10);
    return errno == 0;
}

// Item record for a PC-hosted source and a hardware destination; unlike pcToPc it carries no id,
// owner or times.
Json::Value pcToHardware(const Json::Value& item)
{
    Json::Value o(Json::objectValue);
    o["name"] = nameOf(item);
    o["path"] = pathOf(item);
    o["type"] = 1;
    o["is_dir"] = intOf(item, "is_dir");
    o["size"] = static_cast<Json::Int64>(ItemInt64(item, "size"));
    return o;
}

// Hardware folders read name, label_id and owner_id; hardware files read file_name, file_id,
// user_id and file_size. The path stays empty and a folder's size is 0.
Json::Value hardwareToPc(const Json::Value& item, bool folders)
{
    Json::Value o(Json::objectValue);
    o["name"] = JsonMember(item, folders ? "name" : "file_name");
    o["path"] = "";
    o["type"] = 1;
    o["id"] = static_cast<Json::Int64>(ItemInt64(item, folders ? "label_id" : "file_id"));
    o["owner_id"] = static_cast<Json::Int64>(ItemInt64(item, folders ? "owner_id" : "user_id"));
    o["from_time"] = 0;
    o["to_time"] = 0;
    o["is_dir"] = folders;
    o["size"] = folders ? Json::Int64(0) : static_cast<Json::Int64>(ItemInt64(item, "file_size"));
    return o;
}

Json::Value pcToPc(const Json::Value& item)
{
    Json::Value o(Json::objectValue);
    o["name"] = nameOf(item);
    o["path"] = pathOf(item);
    o["type"] = 2;
    o["id"] = 0;
    o["owner_id"] = 0;
    o["from_time"] = 0;
    o["to_time"] = 0;
    o["is_dir"] = intOf(item, "is_dir");
    o["size"] = static_cast<Json::Int64>(ItemInt64(item, "size"));
    return o;
}

}  // namespace

SavePlan planSave(const std::string& sourceDeviceId, const std::vector<Json::Value>& items, bool itemsAreFolders,
                  const std::string& destinationDeviceId, const std::wstring& destinationId)
{
    SavePlan plan;
    const bool sourcePc = IsPcHostedDevice(sourceDeviceId), sourceHw = IsHardwareDevice(sourceDeviceId);
    const bool destinationPc = IsPcHostedDevice(destinationDeviceId), destinationHw = IsHardwareDevice(destinationDeviceId);
    // Counted first, so 101 items are refused even when the copy would stay inside one device.
    if (items.size() > kMaxSaveItems) {
        plan.kind = SavePlan::TooManyItems;
        return plan;
    }
    // Checked before the hardware pair, so work within one hardware device becomes a copy, not a
    // refusal.
    if (sourceDeviceId == destinationDeviceId) {
        plan.kind = SavePlan::CopyInsideDevice;
        plan.copy.facc_id = sourceDeviceId;
        plan.copy.destination = destinationId;
        plan.copy.is_copy = true;
        plan.copy.suppress_result = 1;
        for (const Json::Value& item : items) {
            // PC-hosted sources key by decoded path, others by the decimal label or file id; the
            // value is true for files and false for folders.
            const std::wstring key =
                sourcePc ? DecodeDevicePath(JsonText(item, "path"))
                                : std::to_wstring(ItemInt64(item, itemsAreFolders ? "label_id" : "file_id"));
            plan.copy.items[key] = !itemsAreFolders;
        }
        return plan;
    }
    if (sourceHw && destinationHw) {
        plan.kind = SavePlan::HardwareToHardware;
        return plan;
    }
    DeviceTransferJob& job = plan.transfer;
    job.source_facc_id = sourceDeviceId;
    job.destination_facc_id = destinationDeviceId;
    job.items = Json::Value(Json::arrayValue);
    if (sourcePc && destinationHw) {
        // A destination id that is not all decimal digits leaves kind at Nothing.
        if (!readLabelId(destinationId, job.to_id)) return plan;
        job.transfer_mode = TRANSFER_MODE_TO_LABEL;
        for (const Json::Value& item : items) job.items.append(pcToHardware(item));
    } else if (destinationPc) {
        job.to_path = destinationId;
        job.transfer_mode = TRANSFER_MODE_TO_PATH;
        for (const Json::Value& item : items)
            job.items.append(sourcePc ? pcToPc(item) : hardwareToPc(item, itemsAreFolders));
    } else {
        return plan;
    }
    plan.kind = SavePlan::TransferBetweenDevices;
    return plan;
}
