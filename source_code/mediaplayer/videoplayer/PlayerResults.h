// Results of the media player's jobs.
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"

class PlayerResultHandlers final {
public:
    // Routes kMediaPrepared and kPlayerIdle to this family's handlers.
    void routeResults(ResultRoutes& routes);

    void playMedia(PreparedMedia& media);
    void hidePlayerBars();
};
