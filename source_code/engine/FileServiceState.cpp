// The player's current item and the file services' knobs.

#include "engine/FileServiceState.h"

void FileServiceState::setPlayerItem(const PlayerItem& item) {
    std::lock_guard<std::mutex> g(playerLock_);
    playerItem_ = item;
}

PlayerItem FileServiceState::playerItem() const {
    std::lock_guard<std::mutex> g(playerLock_);
    return playerItem_;
}

void FileServiceState::rememberRemoteDesktopAddress(const std::string& deviceId, const std::string& address) {
    // An empty address is dropped, so an earlier mapping's address stays remembered; a non-empty
    // one replaces whatever the device had.
    if (address.empty()) return;
    std::lock_guard<std::mutex> g(remoteDesktopLock_);
    remoteDesktopAddresses_[deviceId] = address;
}

std::string FileServiceState::rememberedRemoteDesktopAddress(const std::string& deviceId) const {
    std::lock_guard<std::mutex> g(remoteDesktopLock_);
    auto it = remoteDesktopAddresses_.find(deviceId);
    // An unknown device gives the same empty string as a device whose mapping left no address.
    return it == remoteDesktopAddresses_.end() ? std::string() : it->second;
}

// setPlayerItem takes playerLock_ itself, so reset takes the two locks one after the other and
// never both at once; the atomics need no lock.
void FileServiceState::reset() {
    setPlayerItem(PlayerItem());
    timerStepMs_.store(kTimerStepMs);
    remoteDesktopPort_.store(kRemoteDesktopPortBase);
    std::lock_guard<std::mutex> g(remoteDesktopLock_);
    remoteDesktopAddresses_.clear();
}
