// The player's current item and the file services' knobs.

#include "helper/ProcessHelper/FileServiceState.h"

// The copy is made under playerLock_, so playerItem() never sees a half-written item.
void FileServiceState::setPlayerItem(const PlayerItem& item) {
    std::lock_guard<std::mutex> g(playerLock_);
    playerItem_ = item;
}

PlayerItem FileServiceState::playerItem() const {
    std::lock_guard<std::mutex> g(playerLock_);
    return playerItem_;
}

// The item is cleared through setPlayerItem, under its lock; both counters go back to their
// constants.
void FileServiceState::reset() {
    setPlayerItem(PlayerItem());
    timerStepMs_.store(kTimerStepMs);
    remoteDesktopPort_.store(kRemoteDesktopPortBase);
}
