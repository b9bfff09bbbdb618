#pragma once
// Waits for a condition, checked every millisecond, for 20 s at most; true
// when it came.

#include <chrono>
#include <functional>
#include <thread>

inline bool pollUntil(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
