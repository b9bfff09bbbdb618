// Results of the home page's device cards (DeviceText, DeviceJsonNotice,
// DeviceThumbnailJob); a connected device's queues start.
#pragma once

namespace HomeResults {
// Adds the routes of these results to the dispatcher.
void registerRoutes();
}  // namespace HomeResults
