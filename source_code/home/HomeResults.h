// Results of the home page's device cards (DeviceText, DeviceJsonNotice,
// DeviceThumbnailJob); a connected device's queues start.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class HomeResultHandlers final : public HomeResults {
public:
    void showDeviceOffline(TaskPayload& payload) override;
    void showDeviceTimeout(TaskPayload& payload) override;
    void showDeviceConnected(TaskPayload& payload) override;
    void showDeviceStorage(TaskPayload& payload) override;
    void showDeviceError(TaskPayload& payload) override;
    void updateDeviceThumbnail(TaskPayload& payload) override;
};
