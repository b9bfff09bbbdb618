/*
 * Each method passes the device id to that window's own opener and keeps no state between calls.
 */
#include "shell/ShellDeviceWindows.h"

#include "backup/BackupServices.h"
#include "device/DeviceDetailUI.h"
#include "device/DeviceRemoteUI.h"

void ShellDeviceWindows::showBackupTasks(const std::string& deviceId) { ShowBackupTasksWindow(deviceId); }
void ShellDeviceWindows::showRemoteDesktop(const std::string& deviceId) { DeviceRemoteUI::open(deviceId); }
void ShellDeviceWindows::showDeviceDetails(const std::string& deviceId) { DeviceDetailUI::open(deviceId); }
