#pragma once
// Transfer between devices (TASK_TRANSFER_TO_DEVICE): one encrypted request
// to the PC-hosted side, which moves the data to or from the other device.

#include "helper/ProcessHelper/FileServiceRecords.h"

class ProcessHelper;

class DeviceTransfer {
public:
    explicit DeviceTransfer(ProcessHelper& ph) : ph_(ph) {}
    void transferToDeviceMain(DeviceTransferJob& job);

private:
    ProcessHelper& ph_;
};
