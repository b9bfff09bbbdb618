// Upgrade check, installer download and installer start.
#pragma once

namespace UpgradeResults {
// Adds the routes of these results to the dispatcher.
void registerRoutes();
}  // namespace UpgradeResults
