// The heartbeat: every five minutes a connection attempt for every bound
// device, and the keep-awake state from the last backup upload.

#include <chrono>
#include <ctime>

#include "engine/EngineRoutes.h"
#include "engine/KeepAwake.h"
#include "engine/ProcessHelper.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"

namespace {
// The decimal number at the start of a text (0 when there is none).
std::int64_t leadingNumber(const std::wstring& s) {
    std::int64_t v = 0;
    for (wchar_t c : s) {
        if (c < L'0' || c > L'9' || v > 100000000000000LL) break;
        v = v * 10 + (c - L'0');
    }
    return v;
}
}  // namespace

void ProcessHelper::checkDeviceConnection(const std::string& deviceId) {
    if (deviceId.empty()) return;
    int queueId = registerTaskQueue(deviceId + QueueSuffix::CONNECT_INFO, TASK_CONNECT_INFO);
    post(kConnectInfo, queueId, new DeviceJob{deviceId, queueId});
}

void ProcessHelper::heartbeatPass() {
    Json::Value list = getFriendList();
    if (list.isArray()) {
        for (const Json::Value& e : list) {
            if (JsonInt(e, "accountType", 0) != ACCOUNT_TYPE_DEVICE) continue;
            checkDeviceConnection(JsonText(e, "faccid"));
        }
    }

    const std::wstring unsleep = ReadSetting(L"UnSleep");
    if (unsleep == L"on") {
        const std::int64_t last = leadingNumber(ReadDoTask());
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        if (now - last < 300)
            SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
        else
            SetThreadExecutionState(ES_CONTINUOUS);
    } else if (unsleep == L"off") {
        SetThreadExecutionState(ES_CONTINUOUS);
    }
}

void ProcessHelper::heartbeatMain() {
    QM_LOG("HEARTBEAT START...");
    // Runs for the life of the process; only a stop-all ends it.
    while (engine_.sleepUnlessStopped(TASK_HEARTBEAT, std::chrono::milliseconds(heartbeatIntervalMs_.load())))
        heartbeatPass();
}
