// Upgrade check, installer download and installer start.
#pragma once

#include "helper/ProcessHelper/ResultKinds.h"
#include "helper/ProcessUIHelper/ResultRoutes.h"

class UpgradeResultHandlers final {
public:
    // Routes the upgrade check's and the installer's results to this
    // family's handlers.
    void routeResults(ResultRoutes& routes);

    void showUpgradeCheckResult(UpgradeCheckResult& result);
    void runDownloadedInstaller(InstallerDownloadResult& result);
    void showInstallerDownloadFailed(InstallerDownloadFailure& failure);
};
