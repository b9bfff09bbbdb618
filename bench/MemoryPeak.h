#pragma once
// The resident memory of this process: VmRSS now, and the peak of a span:
// VmHWM after a reset of the peak counter ("5" to /proc/self/clear_refs) at
// the span's start, or, where the counter cannot be reset, VmRSS sampled
// every 2 ms by a thread of its own.

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace bench {

inline long long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atoll(line.c_str() + n + 1);
    return -1;
}

class PeakSampler {
public:
    // Returns the resident size at the start, after the allocator gave back
    // what it held free (so each span starts from the same idle).
    long long start() {
        malloc_trim(0);
        idleKiB_ = peakKiB_ = statusKiB("VmRSS");
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
            hwmReset_ = static_cast<bool>(reset.flush());
        }
        stop_ = false;
        if (hwmReset_) return idleKiB_;
        thread_ = std::thread([this] {
            while (!stop_) {
                const long long v = statusKiB("VmRSS");
                if (v > peakKiB_) peakKiB_ = v;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        return idleKiB_;
    }
    // The peak since start().
    long long stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        long long peak = peakKiB_;
        if (hwmReset_) peak = std::max(peak, statusKiB("VmHWM"));
        return peak;
    }
    long long idleKiB() const { return idleKiB_; }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> peakKiB_{0};
    long long idleKiB_ = 0;
    bool hwmReset_ = false;
};

}  // namespace bench
