// Results of the shared routines' jobs.
#pragma once

class TaskPayload;

namespace UiRoutineResults {
// A device file fetched into the cache (OpenFileJob): opened with the
// desktop's default handler, never run.
void openCachedFile(TaskPayload& payload);
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace UiRoutineResults
