// Renewing a device token that the device refused: one renewal per device,
// shared by every request that was refused meanwhile.
//
// A device keeps one token: each token request makes it drop the one before,
// so requests that fail together must not each ask for their own.

#include "engine/EngineRoutes.h"
#include "engine/ProcessHelper.h"

bool IsTokenRefusal(int result, const Json::Value& answer) {
    auto refused = [](std::int64_t code) { return code == 2004 || code == 3012 || code == 3023; };
    return refused(result) || refused(JsonInt(answer, "code", 0));
}

bool ProcessHelper::renewDeviceToken(const std::string& deviceId, std::uint64_t generation) {
    const int tokenQueue = registerTaskQueue(deviceId + QueueSuffix::TOKEN, TASK_GET_TOKEN);
    TokenRenewals::Calls calls;
    calls.generation = [&] { return getTokenGeneration(deviceId); };
    calls.requestToken = [&] { post(kGetToken, tokenQueue, new DeviceJob{deviceId, tokenQueue}); };
    calls.stopped = [&] { return isTaskStopped(tokenQueue); };
    return renewals_.renew(deviceId, generation, calls);
}

void ProcessHelper::noteTokenRequestDone(const std::string& deviceId) { renewals_.requestDone(deviceId); }
