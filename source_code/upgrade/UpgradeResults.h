// Upgrade check, installer download and installer start.
#pragma once

class TaskPayload;

namespace UpgradeResults {
// Upgrade check answer (UpgradeCheckResult).
void showUpgradeCheckResult(TaskPayload& payload);
// Downloaded installer (InstallerDownloadResult): checked and started, then
// the program quits.
void runDownloadedInstaller(TaskPayload& payload);
// Failed installer download: the window says so.
void showInstallerDownloadFailed(TaskPayload& payload);
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace UpgradeResults
