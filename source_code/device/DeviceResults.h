// Results of the device details and remote-desktop windows: a device's
// information and the tunnel address of its remote desktop.
#pragma once

namespace DeviceResults {
// Adds the routes of these results to the dispatcher.
void registerRoutes();
}  // namespace DeviceResults
