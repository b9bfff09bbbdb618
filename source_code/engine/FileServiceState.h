#pragma once
// The device file services' own state: the media player's current item, the
// step of the toast and player timers, the next local port of a
// remote-desktop mapping and the addresses of the mappings made so far. One instance, owned by ProcessHelper; reset() at
// every engine stop puts it back to its first state.

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "engine/FileServiceRecords.h"

class FileServiceState {
public:
    // Timer step of the toast and player timers by default.
    static constexpr int kTimerStepMs = 500;
    // The port before the first remote-desktop mapping's (16316).
    static constexpr int kRemoteDesktopPortBase = 16315;

    // The player's current item (written by the media preparation, read by
    // the player's previous and next buttons).
    void setPlayerItem(const PlayerItem& item);
    PlayerItem playerItem() const;

    int timerStepMs() const { return timerStepMs_.load(); }
    void setTimerStepMs(int ms) { timerStepMs_.store(ms); }

    // The next numbered local port of a remote-desktop mapping.
    int nextRemoteDesktopPort() { return remoteDesktopPort_.fetch_add(1) + 1; }

    // The local address of the device's remote-desktop mapping made earlier
    // ("" when none). Written by the address worker, read by the window.
    void rememberRemoteDesktopAddress(const std::string& deviceId, const std::string& address);
    std::string rememberedRemoteDesktopAddress(const std::string& deviceId) const;

    // No player item, the default timer step, the numbering from its start,
    // no remembered remote-desktop address (the tunnel that carried them
    // stops with the engine).
    void reset();

private:
    mutable std::mutex playerLock_;  // guards playerItem_
    PlayerItem playerItem_;
    std::atomic<int> timerStepMs_{kTimerStepMs};                  // atomic, no lock
    std::atomic<int> remoteDesktopPort_{kRemoteDesktopPortBase};  // atomic, no lock
    mutable std::mutex remoteDesktopLock_;  // guards remoteDesktopAddresses_
    std::map<std::string, std::string> remoteDesktopAddresses_;
};
