// Results of the details window.
#pragma once

class TaskPayload;

namespace DetailResults {
// Details of one item (DetailsResult): applied to the details window that
// asked, only while it is open.
void showDetails(TaskPayload& payload);
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace DetailResults
