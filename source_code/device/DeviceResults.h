// Results of the device details and remote-desktop windows.
#pragma once

class TaskPayload;

namespace DeviceResults {
// A device's information (DeviceInfoResult) and the tunnel address of its
// remote desktop (RemoteAddressResult): each goes to the window open for
// the result's device, if any.
void showDeviceInfo(TaskPayload& payload);
void showRemoteAddress(TaskPayload& payload);
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace DeviceResults
