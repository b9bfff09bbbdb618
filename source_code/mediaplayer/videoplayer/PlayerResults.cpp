// Results of the media player's jobs.
#include "mediaplayer/videoplayer/PlayerResults.h"

#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/tasks/TaskIds.h"
#include "mediaplayer/videoplayer/VideoPlayer.h"

// The loaded item starts (the media type as value).
void PlayerResultHandlers::playMedia(TaskPayload& payload)
{
    if (!payload.isValue()) return;
    const auto type = static_cast<int>(payload.intValue());
    if (type != MEDIA_TYPE_MUSIC && type != MEDIA_TYPE_MOVIE) return;
    if (VideoPlayer* player = VideoPlayer::existingInstance()) player->playLoaded(type);
}

// The bars over a video hide.
void PlayerResultHandlers::hidePlayerBars(TaskPayload&)
{
    if (VideoPlayer* player = VideoPlayer::existingInstance()) player->hideBars();
}
