// Results of the media player's jobs.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class PlayerResultHandlers final : public PlayerResults {
public:
    void playMedia(TaskPayload& payload) override;
    void hidePlayerBars(TaskPayload& payload) override;
};
