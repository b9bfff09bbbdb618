#pragma once
// The one wait of the tests for a condition: checked again and again until
// it holds or a generous limit has passed, never a fixed sleep. Every caller
// checks the answer.

#include <chrono>
#include <functional>
#include <thread>

namespace qmtest {

// Checks cond() until it holds or `limit` has passed; between two checks
// runs `meanwhile` when given (the UI thread's events, say), then pauses
// `every` (a zero pause only yields). True when the condition came; at the
// limit, the condition's last answer.
inline bool pollUntil(const std::function<bool()>& cond,
                      std::chrono::milliseconds limit = std::chrono::seconds(20),
                      std::chrono::milliseconds every = std::chrono::milliseconds(1),
                      const std::function<void()>& meanwhile = {})
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end) return cond();
        if (meanwhile) meanwhile();
        if (every.count() > 0) std::this_thread::sleep_for(every);
        else std::this_thread::yield();
    }
    return true;
}

}  // namespace qmtest
