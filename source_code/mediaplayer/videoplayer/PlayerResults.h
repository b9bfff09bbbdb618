// Results of the media player's jobs.
#pragma once

class TaskPayload;

namespace PlayerResults {
// The loaded item starts (the media type as value).
void playMedia(TaskPayload& payload);
// The bars over a video hide.
void hidePlayerBars(TaskPayload& payload);
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace PlayerResults
