#pragma once
// Waits until the engine has no worker while the UI thread's events run: a
// worker that hands a result to the windows waits for the UI thread, so a
// plain wait on the UI thread would only run out its limit.

#include "engine/ProcessHelper.h"
#include "support/QtTestApp.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qmtest {

inline bool waitEngineIdle(int limitMs = 60000) {
    return waitFor([] { return ProcessHelper::getInstance().engine().waitIdle(std::chrono::milliseconds(0)); },
                   limitMs);
}

// Stops the engine (every worker cut and joined) while the UI thread's events
// run, then starts it again with no work: what an earlier test left running
// (a device's connection attempt, its retries) cannot reach the next one.
inline bool restartEngine(int limitMs = 90000) {
    std::atomic<int> stopped{-1};
    std::thread stopper([&stopped, limitMs] {
        stopped = ProcessHelper::getInstance().stop(std::chrono::milliseconds(limitMs)) ? 1 : 0;
    });
    const bool ended = waitFor([&stopped] { return stopped.load() >= 0; }, limitMs + 10000);
    stopper.join();
    return ended && stopped.load() == 1 && ProcessHelper::getInstance().start();
}

}  // namespace qmtest
