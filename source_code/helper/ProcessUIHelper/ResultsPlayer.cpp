// Results of the media player's jobs.
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "mediaplayer/videoplayer/VideoPlayer.h"

void ProcessUIHelper::playMedia(TaskPayload& payload)
{
    // The payload is a bare value, not a record. Any type other than music or movie, or no open
    // player, does nothing.
    if (!payload.isValue()) return;
    const auto type = static_cast<int>(payload.intValue());
    if (type != MEDIA_TYPE_MUSIC && type != MEDIA_TYPE_MOVIE) return;
    if (VideoPlayer* player = VideoPlayer::existingInstance()) player->playLoaded(type);
}

void ProcessUIHelper::hidePlayerBars(TaskPayload&)
{
    // With no open player this does nothing; the player is never created here.
    if (VideoPlayer* player = VideoPlayer::existingInstance()) player->hideBars();
}
