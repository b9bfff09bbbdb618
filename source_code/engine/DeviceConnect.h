#pragma once
// Connecting to a device (TASK_CONNECT_INFO, TASK_HELLO, TASK_GET_TOKEN): the
// cloud's address answer, a hello per channel, then the device token and the
// device's storage information. What they learn goes to the device records
// of ProcessHelper.

#include <json/value.h>

#include "engine/HttpResult.h"
#include "engine/JobKind.h"
#include "results/TaskRecords.h"

class DeviceConnect : public JobKind {
public:
    using JobKind::JobKind;
    void getDeviceConnectionInfoMain(DeviceJob& job);
    void helloDeviceMain(DeviceArgJob& job);
    void getDeviceTokenMain(DeviceJob& job);
    // The device's storage information (PC-hosted devices: its details), with
    // the stored token.
    HttpResult requestDeviceInfo(const DeviceJob& job, Json::Value& answer);

private:
    HttpResult requestDeviceToken(const DeviceJob& job, Json::Value& answer);
};
