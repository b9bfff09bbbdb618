// Results of the media player's jobs.
#pragma once

namespace PlayerResults {
// Adds the routes of these results to the dispatcher.
void registerRoutes();
}  // namespace PlayerResults
