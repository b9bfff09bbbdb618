#pragma once
// Device details (TASK_GET_DEVICE_INFO), the remote-desktop address through
// the tunnel (TASK_GET_REMOTE_DESKTOP_ADDRESS) and the device picture
// (TASK_DEVICE_THUMBNAIL). The remote-desktop port numbering and the
// addresses made stay in ProcessHelper.

#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/tasks/TaskRecords.h"

class ProcessHelper;

class DeviceDetails {
public:
    explicit DeviceDetails(ProcessHelper& ph) : ph_(ph) {}
    void getDeviceInfoMain(DeviceJob& job);
    void getRemoteDesktopAddressMain(DeviceJob& job);
    void downloadDeviceThumbnailMain(DeviceThumbnailJob& job);

private:
    ProcessHelper& ph_;
};
