// Results of the save window's destination tree.
#pragma once

namespace SaveResults {
// Adds the routes of these results to the dispatcher.
void registerRoutes();
}  // namespace SaveResults
