// Navigation results: the history push and the breadcrumb nodes.
#pragma once

class TaskPayload;

namespace NavigatorResults {
void pushNavigatorLocation(TaskPayload& payload);  // NavigateRequest
void showNavigatorNodes(TaskPayload& payload);     // PathNodeList
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace NavigatorResults
