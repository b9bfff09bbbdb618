#pragma once
// Waits until the engine has no worker while the UI thread's events run: a
// worker that hands a result to the windows waits for the UI thread, so a
// plain wait on the UI thread would only run out its limit.

#include "helper/ProcessHelper/ProcessHelper.h"
#include "support/QtTestApp.h"

#include <chrono>

namespace qmtest {

inline bool waitEngineIdle(int limitMs = 60000) {
    return waitFor([] { return ProcessHelper::getInstance().engine().waitIdle(std::chrono::milliseconds(0)); },
                   limitMs);
}

}  // namespace qmtest
