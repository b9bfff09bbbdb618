// Results of the device details and remote-desktop windows: a device's
// information and the tunnel address of its remote desktop.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class DeviceResultHandlers final : public DeviceResults {
public:
    void showDeviceInfo(TaskPayload& payload) override;
    void showRemoteAddress(TaskPayload& payload) override;
};
