// One renewal per device of a refused token.

#include "engine/TokenRenewals.h"

#include <chrono>

bool TokenRenewals::renew(const std::string& deviceId, std::uint64_t generation, const Calls& calls) {
    std::unique_lock<std::mutex> lock(lock_);
    Renewal& state = renewals_[deviceId];
    // A token stored after the refused one, with no request running, is the
    // renewal this request needs.
    if (!state.running && calls.generation() != generation) return true;
    const std::uint64_t rounds = state.rounds;
    if (!state.running) {
        state.running = true;
        calls.requestToken();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs_.load());
    while (renewals_[deviceId].rounds == rounds) {
        if (calls.stopped() || std::chrono::steady_clock::now() >= deadline) {
            // Nobody is left to end this renewal: the next refusal starts one.
            renewals_[deviceId].running = false;
            return false;
        }
        roundEnded_.wait_for(lock, std::chrono::milliseconds(100));
    }
    return calls.generation() != generation;
}

void TokenRenewals::requestDone(const std::string& deviceId) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        Renewal& state = renewals_[deviceId];
        state.running = false;
        ++state.rounds;
    }
    roundEnded_.notify_all();
}

void TokenRenewals::reset() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        renewals_.clear();
    }
    waitMs_.store(kWaitMs);
}
