// The connection results: device cards of the home page and the wake-up of
// a connected device's queues.
#include "home/HomeResults.h"
#include "home/HomeFamily.h"

#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "dispatch/ProcessUIHelper.h"
#include "store/DBHelper.h"
#include "ui/common/HomeDeviceItem.h"
#include "home/HomeDevicesUI.h"
#include "quillmerecommon/JsonRead.h"

namespace {

// Returns null when the page has no card for the device, for example after removeCard. Each
// handler then leaves its card alone.
HomeDeviceItem* cardOf(const DeviceText& text) { return HomeDevicesUI::getInstance()->findCard(text.deviceId); }

// A byte count; one that is not a whole number of bytes a uint64 holds reads 0.
std::uint64_t byteCountMember(const Json::Value& data, const char* name)
{
    // Data that is not an object, or a missing member, also reads 0.
    const Json::Value& v = data.isObject() ? data[name] : Json::Value();
    return JsonInteger<std::uint64_t>(v).value_or(0);
}

}  // namespace

void HomeResultHandlers::routeResults(ResultRoutes& routes)
{
    routes.route<&HomeResultHandlers::showDeviceOffline>(kDeviceOffline, *this);
    routes.route<&HomeResultHandlers::showDeviceTimeout>(kDeviceConnectTimeout, *this);
    routes.route<&HomeResultHandlers::showDeviceConnected>(kDeviceConnected, *this);
    routes.route<&HomeResultHandlers::showDeviceStorage>(kDeviceStorage, *this);
    routes.route<&HomeResultHandlers::showDeviceError>(kDeviceConnectError, *this);
    routes.route<&HomeResultHandlers::updateDeviceThumbnail>(kDeviceThumbnailRead, *this);
}

void HomeResultHandlers::showDeviceOffline(DeviceText& text)
{
    if (HomeDeviceItem* card = cardOf(text)) card->setOffline();
}

void HomeResultHandlers::showDeviceTimeout(DeviceText& text)
{
    if (HomeDeviceItem* card = cardOf(text)) card->setTimeout();
}

void HomeResultHandlers::showDeviceError(DeviceText& text)
{
    if (HomeDeviceItem* card = cardOf(text)) card->setError(text.text);
}

// A result with an empty device id starts nothing. Otherwise the queues start even when no card
// exists.
void HomeResultHandlers::showDeviceConnected(DeviceText& text)
{
    if (text.deviceId.empty()) return;
    if (HomeDeviceItem* card = cardOf(text)) card->setOnline();
    ProcessHelper& ph = HomeFamily::context().engine;
    ph.startUploadTasks(text.deviceId);
    ph.startDownloadTasks(text.deviceId);
    // For each backup the store lists for the device, both the calc and the upload work are
    // started. A device with no backups gets only the upload and download tasks.
    for (int32_t backupId : HomeFamily::context().store.getBackupIds(text.deviceId)) {
        ph.startBackupCalcFile(text.deviceId, backupId);
        ph.startBackupUploadFile(text.deviceId, backupId);
    }
}

void HomeResultHandlers::showDeviceStorage(DeviceJsonNotice& notice)
{
    // Used and total space are read separately, so a bad value in one still shows the other.
    if (HomeDeviceItem* card = HomeDevicesUI::getInstance()->findCard(notice.deviceId))
        card->setStorageUsage(byteCountMember(notice.answer, "used_space"),
                              byteCountMember(notice.answer, "all_space"));
}

void HomeResultHandlers::updateDeviceThumbnail(DeviceThumbnailJob& job)
{
    std::wstring path;
    // When the store has no thumbnail path for the device, the card keeps its current icon.
    if (!HomeFamily::context().store.getDeviceThumbnailPath(job.deviceId, path)) return;
    if (HomeDeviceItem* card = HomeDevicesUI::getInstance()->findCard(job.deviceId)) card->setIcon(path);
}
