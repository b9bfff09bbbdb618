// The connection results: device cards of the home page and the wake-up of
// a connected device's queues.
#include "home/HomeResults.h"

#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/dbhelper/DBHelper.h"
#include "ui/common/HomeDeviceItem.h"
#include "home/HomeDevicesUI.h"
#include "quillmerecommon/JsonRead.h"

namespace {

HomeDeviceItem* cardOf(const TaskPayload& payload)
{
    const DeviceText* text = payload.as<DeviceText>();
    return text ? HomeDevicesUI::getInstance()->findCard(text->deviceId) : nullptr;
}

// A byte count; one that is not a whole number of bytes a uint64 holds reads 0.
std::uint64_t byteCountMember(const Json::Value& data, const char* name)
{
    const Json::Value& v = data.isObject() ? data[name] : Json::Value();
    return JsonInteger<std::uint64_t>(v).value_or(0);
}

}  // namespace

void HomeResultHandlers::showDeviceOffline(TaskPayload& payload)
{
    if (HomeDeviceItem* card = cardOf(payload)) card->setOffline();
}

void HomeResultHandlers::showDeviceTimeout(TaskPayload& payload)
{
    if (HomeDeviceItem* card = cardOf(payload)) card->setTimeout();
}

void HomeResultHandlers::showDeviceError(TaskPayload& payload)
{
    if (HomeDeviceItem* card = cardOf(payload)) card->setError(payload.as<DeviceText>()->text);
}

void HomeResultHandlers::showDeviceConnected(TaskPayload& payload)
{
    const DeviceText* text = payload.as<DeviceText>();
    if (!text || text->deviceId.empty()) return;
    if (HomeDeviceItem* card = cardOf(payload)) card->setOnline();
    ProcessHelper& ph = ProcessHelper::getInstance();
    ph.startUploadTasks(text->deviceId);
    ph.startDownloadTasks(text->deviceId);
    for (int32_t backupId : DBHelper::getInstance().getBackupIds(text->deviceId)) {
        ph.startBackupCalcFile(text->deviceId, backupId);
        ph.startBackupUploadFile(text->deviceId, backupId);
    }
}

void HomeResultHandlers::showDeviceStorage(TaskPayload& payload)
{
    const DeviceJsonNotice* notice = payload.as<DeviceJsonNotice>();
    if (!notice) return;
    if (HomeDeviceItem* card = HomeDevicesUI::getInstance()->findCard(notice->deviceId))
        card->setStorageUsage(byteCountMember(notice->answer, "used_space"),
                              byteCountMember(notice->answer, "all_space"));
}

void HomeResultHandlers::updateDeviceThumbnail(TaskPayload& payload)
{
    const DeviceThumbnailJob* job = payload.as<DeviceThumbnailJob>();
    if (!job) return;
    std::wstring path;
    if (!DBHelper::getInstance().getDeviceThumbnailPath(job->deviceId, path)) return;
    if (HomeDeviceItem* card = HomeDevicesUI::getInstance()->findCard(job->deviceId)) card->setIcon(path);
}
