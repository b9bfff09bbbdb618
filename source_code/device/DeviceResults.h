// Results of the device details and remote-desktop windows: a device's
// information and the tunnel address of its remote desktop.
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"

class DeviceResultHandlers final {
public:
    // Routes kDeviceInfoRead and kRemoteAddressRead to this family's handlers.
    void routeResults(ResultRoutes& routes);

    void showDeviceInfo(DeviceInfoResult& result);
    void showRemoteAddress(RemoteAddressResult& result);
};
