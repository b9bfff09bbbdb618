// Results of the home page's device cards (DeviceText, DeviceJsonNotice,
// DeviceThumbnailJob); a connected device's queues start.
#pragma once

class TaskPayload;

namespace HomeResults {
void showDeviceOffline(TaskPayload& payload);
void showDeviceTimeout(TaskPayload& payload);
void showDeviceError(TaskPayload& payload);
void showDeviceConnected(TaskPayload& payload);
void showDeviceStorage(TaskPayload& payload);
void updateDeviceThumbnail(TaskPayload& payload);
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace HomeResults
