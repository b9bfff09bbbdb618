// Results of the home page's device cards (DeviceText, DeviceJsonNotice,
// DeviceThumbnailJob); a connected device's queues start.
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"

class HomeResultHandlers final {
public:
    // Routes the device connections' results to this family's handlers.
    void routeResults(ResultRoutes& routes);

    void showDeviceOffline(DeviceText& text);
    void showDeviceTimeout(DeviceText& text);
    void showDeviceConnected(DeviceText& text);
    void showDeviceStorage(DeviceJsonNotice& notice);
    void showDeviceError(DeviceText& text);
    void updateDeviceThumbnail(DeviceThumbnailJob& job);
};
