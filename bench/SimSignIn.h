#pragma once
// Signs the engine in to the simulated cloud and connects the simulated
// hardware device, as the client does at start: login, device list, the
// device's connection. The engine's results go nowhere but the count of
// device lists.

#include <atomic>
#include <string>

#include "BenchSupport.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/UiHooks.h"
#include "peers/SimSecrets.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/TextConvert.h"

namespace bench {

// Empty when the device is connected; else what went wrong.
inline std::string signInAndConnectHardware(const std::string& cloudUrl) {
    static std::atomic<int> deviceLists{0};
    SetCloudBaseUrl(cloudUrl);
    UiHooks hooks;
    SetUiHooks(hooks);
    static ResultFunctionSink results([](int taskId, TaskPayload&) {
        if (taskId == TASK_REFRESH_DEVICE_LIST) ++deviceLists;
    });
    ResultHandOff::process().attach(&results);
    ProcessHelper& ph = ProcessHelper::getInstance();
    ph.setAutoReuploadWaitMs(3600000);
    ph.postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(qmsim::kMobile), Utf8ToWide(qmsim::kPassword)});
    if (!waitFor([&] { return !ph.getToken().empty(); }, 60)) return "no login";
    ph.postTask(TASK_REFRESH_DEVICE_LIST, TaskPayload(), LINK_GROUP_MAIN_VIEW);
    if (!waitFor([&] { return deviceLists > 0; }, 60)) return "no device list";
    const std::string id = qmsim::kHardwareDeviceId;
    const int queue = ph.registerTaskQueue(id + QueueSuffix::CONNECT_INFO, TASK_CONNECT_INFO);
    ph.postTask(queue, new DeviceJob{id, queue});
    if (!waitFor([&] { return ph.isDeviceConnected(id); }, 60)) return "the device did not connect";
    return std::string();
}

}  // namespace bench
