// Renewing a device token that the device refused: one renewal per device,
// shared by every request that was refused meanwhile.
//
// A device keeps one token: each token request makes it drop the one before,
// so requests that fail together must not each ask for their own.

#include <chrono>

#include "helper/ProcessHelper/ProcessHelper.h"

bool IsTokenRefusal(int result, const Json::Value& answer) {
    auto refused = [](std::int64_t code) { return code == 2004 || code == 3012 || code == 3023; };
    return refused(result) || refused(JsonInt(answer, "code", 0));
}

bool ProcessHelper::renewDeviceToken(const std::string& deviceId, std::uint64_t generation) {
    const int tokenQueue = registerTaskQueue(deviceId + QueueSuffix::TOKEN, TASK_GET_TOKEN);
    std::unique_lock<std::mutex> lock(renewalMutex_);
    TokenRenewal& state = renewals_[deviceId];
    // A token stored after the refused one, with no request running, is the
    // renewal this request needs.
    if (!state.running && getTokenGeneration(deviceId) != generation) return true;
    const std::uint64_t rounds = state.rounds;
    if (!state.running) {
        state.running = true;
        postTask(tokenQueue, new DeviceJob{deviceId, tokenQueue});
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tokenRenewalWaitMs_.load());
    while (renewals_[deviceId].rounds == rounds) {
        if (isTaskStopped(tokenQueue) || std::chrono::steady_clock::now() >= deadline) {
            // Nobody is left to end this renewal: the next refusal starts one.
            renewals_[deviceId].running = false;
            return false;
        }
        renewalCv_.wait_for(lock, std::chrono::milliseconds(100));
    }
    return getTokenGeneration(deviceId) != generation;
}

void ProcessHelper::noteTokenRequestDone(const std::string& deviceId) {
    {
        std::lock_guard<std::mutex> lock(renewalMutex_);
        TokenRenewal& state = renewals_[deviceId];
        state.running = false;
        ++state.rounds;
    }
    renewalCv_.notify_all();
}
