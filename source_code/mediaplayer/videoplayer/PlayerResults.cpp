// Results of the media player's jobs.
#include "mediaplayer/videoplayer/PlayerResults.h"

#include "engine/FileServiceRecords.h"
#include "dispatch/ProcessUIHelper.h"
#include "results/TaskIds.h"
#include "mediaplayer/videoplayer/VideoPlayer.h"

void PlayerResultHandlers::routeResults(ResultRoutes& routes)
{
    // kMediaPrepared results start the loaded item and kPlayerIdle results hide the bars, each
    // through a member of the object passed here.
    routes.route<&PlayerResultHandlers::playMedia>(kMediaPrepared, *this);
    routes.route<&PlayerResultHandlers::hidePlayerBars>(kPlayerIdle, *this);
}

// The loaded item starts.
void PlayerResultHandlers::playMedia(PreparedMedia& media)
{
    const int type = media.mediaType;
    // Other media types are dropped; existingInstance never makes the window, so a result arriving
    // before it exists does nothing.
    if (type != MEDIA_TYPE_MUSIC && type != MEDIA_TYPE_MOVIE) return;
    if (VideoPlayer* player = VideoPlayer::existingInstance()) player->playLoaded(type);
}

// The bars over a video hide.
void PlayerResultHandlers::hidePlayerBars()
{
    if (VideoPlayer* player = VideoPlayer::existingInstance()) player->hideBars();
}
