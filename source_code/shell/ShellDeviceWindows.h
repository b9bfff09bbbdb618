// The windows of one device that the menus open, as the shell reaches them:
// the backup tasks window (backup/), the remote desktop and the device's
// details (device/).
#pragma once

#include "window_links/WindowHosts.h"

class ShellDeviceWindows final : public DeviceWindowsHost {
public:
    void showBackupTasks(const std::string& deviceId) override;
    void showRemoteDesktop(const std::string& deviceId) override;
    void showDeviceDetails(const std::string& deviceId) override;
};
