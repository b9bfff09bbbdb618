// Results of the device details and remote-desktop windows.
#include "device/DeviceDetailUI.h"
#include "device/DeviceRemoteUI.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"

void ProcessUIHelper::showDeviceInfo(TaskPayload& payload)
{
    // Only the open details window of the result's device gets the data. With no such window the
    // result is dropped.
    const DeviceInfoResult* result = payload.as<DeviceInfoResult>();
    if (!result) return;
    if (DeviceDetailUI* window = DeviceDetailUI::findWindow(result->deviceId))
        window->setDeviceInfo(result->cloudData, result->deviceAnswer);
}

void ProcessUIHelper::showRemoteAddress(TaskPayload& payload)
{
    const RemoteAddressResult* result = payload.as<RemoteAddressResult>();
    if (!result) return;
    // The remote-desktop window is found by the same device-id lookup; if none is open, the
    // address is dropped.
    if (DeviceRemoteUI* window = DeviceRemoteUI::findWindow(result->deviceId)) window->setP2pAddress(result->address);
}
