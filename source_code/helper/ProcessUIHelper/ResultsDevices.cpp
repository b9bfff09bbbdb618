// The device list and the connection results: device cards of the home page
// and the wake-up of a connected device's queues.
#include "backup/BackupWindow.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/dbhelper/DBHelper.h"
#include "home/HomeDeviceItem.h"
#include "home/HomeDevicesUI.h"
#include "main_window/DevicesTreeUI.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/Settings.h"
#include "save/SaveWindow.h"
#include "task/TaskWindow.h"

#include <set>

namespace {

void logStep(const char* text)
{
    // Every line is tagged as coming from showHomeDevices, whichever step calls this.
    WriteLog("%s", "source_code/helper/ProcessUIHelper", "ProcessUIHelper::showHomeDevices", text);
}

std::string textMember(const Json::Value& entry, const char* name)
{
    // An absent member, a non-object entry and a non-string value all read as an empty string.
    const Json::Value& v = entry.isObject() ? entry[name] : Json::Value();
    return v.isString() ? v.asString() : std::string();
}

int intMember(const Json::Value& entry, const char* name)
{
    const Json::Value& v = entry.isObject() ? entry[name] : Json::Value();
    // An absent member, or one that is not an integer an int holds, reads 0.
    return JsonInteger<int>(v).value_or(0);
}

HomeDeviceItem* cardOf(const TaskPayload& payload)
{
    const DeviceText* text = payload.as<DeviceText>();
    // Null when the payload is no DeviceText, or when the home page has no card for its device.
    return text ? HomeDevicesUI::getInstance()->findCard(text->deviceId) : nullptr;
}

// A byte count; one that is not a whole number of bytes a uint64 holds reads 0.
std::uint64_t byteCountMember(const Json::Value& data, const char* name)
{
    const Json::Value& v = data.isObject() ? data[name] : Json::Value();
    return JsonInteger<std::uint64_t>(v).value_or(0);
}

}  // namespace

// Rebuilds the device views from the friend list in two passes. First, each listed device is added
// to or updated in the home page, devices tree, save window and task window. Then any card, tree
// node, task group or save-tree device whose id is no longer listed is removed.
void ProcessUIHelper::showHomeDevices(TaskPayload&)
{
    logStep("SHOW HOME DEVICES BEGIN...");
    HomeDevicesUI* home = HomeDevicesUI::getInstance();
    const Json::Value list = ProcessHelper::getInstance().getFriendList();
    std::set<std::string> listed;
    if (list.isArray()) {
        for (const Json::Value& entry : list) {
            const std::string id = textMember(entry, "faccid");
            // The id is recorded before the filter below. So an entry that is not a device, or has
            // an empty id, still keeps any existing card with that id from being removed.
            listed.insert(id);
            // A device id names queues and files: an entry without one is
            // not a device.
            if (intMember(entry, "accountType") != ACCOUNT_TYPE_DEVICE || id.empty()) continue;
            const std::string icon = textMember(entry, "icon");
            // An empty icon leaves the stored thumbnail URL as it was.
            if (!icon.empty()) DBHelper::getInstance().setDeviceThumbUrl(id, icon);
            home->addOrUpdateDevice(entry);
            DevicesTreeUI::getInstance()->addDevice(entry);
            SaveWindow::getInstance()->addDevice(entry);
            TaskWindow::getInstance()->addDeviceGroup(id);
        }
    }
    logStep("SHOW HOME DEVICES ADD DONE...");
    for (const std::string& id : home->getDeviceIds())
        if (!listed.count(id)) {
            home->removeCard(id);
            DevicesTreeUI::getInstance()->removeDevice(id);
            TaskWindow::getInstance()->removeDeviceGroup(id);
        }
    // The save window's tree may hold a device the home page no longer shows.
    if (SaveWindow* save = SaveWindow::existingInstance()) {
        // The loop walks a copy of the window's id list rather than the list that removeDevice
        // acts on.
        const std::vector<std::string> known = save->knownDeviceIds;
        for (const std::string& id : known)
            if (!listed.count(id)) save->removeDevice(id);
    }
    logStep("SHOW HOME DEVICES REMOVE DONE...");
    home->showCards();
    DevicesTreeUI::getInstance()->root->onChildrenLoaded();
    // The backup settings window is built (hidden) once devices are known,
    // and the backed-up folders are looked at; they are left as they are.
    BackupWindow::getInstance();
    visitBackupFolders();
    logStep("SHOW HOME DEVICES END.");
    ProcessUIHelper& self = getInstance();
    // Only the first device list after finishLogin posts the version check. The flag is cleared
    // first, so later refreshes skip it.
    if (self.firstDeviceListPending) {
        self.firstDeviceListPending = false;
        ProcessHelper::getInstance().postTask(TASK_CHECK_NEW_VERSION, new VersionCheckJob{GetVersionCode(), 0},
                                              LINK_GROUP_NONE);
    }
}

void ProcessUIHelper::showDeviceOffline(TaskPayload& payload)
{
    if (HomeDeviceItem* card = cardOf(payload)) card->setOffline();
}

void ProcessUIHelper::showDeviceTimeout(TaskPayload& payload)
{
    if (HomeDeviceItem* card = cardOf(payload)) card->setTimeout();
}

void ProcessUIHelper::showDeviceError(TaskPayload& payload)
{
    // cardOf returns a card only when the payload is a DeviceText, so this second as<DeviceText>()
    // is not null.
    if (HomeDeviceItem* card = cardOf(payload)) card->setError(payload.as<DeviceText>()->text);
}

void ProcessUIHelper::showDeviceConnected(TaskPayload& payload)
{
    const DeviceText* text = payload.as<DeviceText>();
    // An empty device id stops here, before any queue starts.
    if (!text || text->deviceId.empty()) return;
    if (HomeDeviceItem* card = cardOf(payload)) card->setOnline();
    // The queues start even when the home page has no card for the device. Each backup id of the
    // device gets both its file calculation and its upload started.
    ProcessHelper& ph = ProcessHelper::getInstance();
    ph.startUploadTasks(text->deviceId);
    ph.startDownloadTasks(text->deviceId);
    for (int32_t backupId : DBHelper::getInstance().getBackupIds(text->deviceId)) {
        ph.startBackupCalcFile(text->deviceId, backupId);
        ph.startBackupUploadFile(text->deviceId, backupId);
    }
}

void ProcessUIHelper::showDeviceStorage(TaskPayload& payload)
{
    const DeviceJsonNotice* notice = payload.as<DeviceJsonNotice>();
    if (!notice) return;
    // Both sizes go through byteCountMember, so a missing or malformed number shows as 0 bytes.
    if (HomeDeviceItem* card = HomeDevicesUI::getInstance()->findCard(notice->deviceId))
        card->setStorageUsage(byteCountMember(notice->answer, "used_space"),
                              byteCountMember(notice->answer, "all_space"));
}

void ProcessUIHelper::updateDeviceThumbnail(TaskPayload& payload)
{
    const DeviceThumbnailJob* job = payload.as<DeviceThumbnailJob>();
    if (!job) return;
    std::wstring path;
    // The thumbnail path comes from the database, not from the payload. If none is stored, the
    // card keeps its current icon.
    if (!DBHelper::getInstance().getDeviceThumbnailPath(job->deviceId, path)) return;
    if (HomeDeviceItem* card = HomeDevicesUI::getInstance()->findCard(job->deviceId)) card->setIcon(path);
}
