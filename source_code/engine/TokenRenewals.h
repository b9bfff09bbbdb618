#pragma once
// The renewals of refused device tokens: one renewal per device at a time,
// shared by every request that the device refused meanwhile. One instance,
// owned by ProcessHelper; reset() at every engine stop forgets them all.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class TokenRenewals {
public:
    // Longest wait for a renewal by default.
    static constexpr int kWaitMs = 150000;

    // What a renewal needs of the engine for one device. Called while this
    // object's lock is held: they must not call back into it.
    struct Calls {
        std::function<std::uint64_t()> generation;  // how many tokens were stored so far
        std::function<void()> requestToken;         // posts the device's token request
        std::function<bool()> stopped;              // the device's token queue was stopped
    };

    // After the device refused a request sent with a token of `generation`.
    // A newer token stored since is used at once; a renewal already running
    // is waited for and its token shared; otherwise a token request is
    // posted. True when a newer token is there to repeat the request with.
    bool renew(const std::string& deviceId, std::uint64_t generation, const Calls& calls);
    // The device's token request ended (token stored, or refused).
    void requestDone(const std::string& deviceId);
    void setWaitMs(int ms) { waitMs_.store(ms); }

    // No renewal running, none remembered, the default wait.
    void reset();

private:
    struct Renewal {
        bool running = false;
        std::uint64_t rounds = 0;  // token requests ended
    };
    std::mutex lock_;  // guards renewals_
    std::map<std::string, Renewal> renewals_;
    std::condition_variable roundEnded_;  // waited on under lock_
    std::atomic<int> waitMs_{kWaitMs};    // atomic, no lock
};
