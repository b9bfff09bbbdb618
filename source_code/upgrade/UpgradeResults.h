// Upgrade check, installer download and installer start.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class UpgradeResultHandlers final : public UpgradeResults {
public:
    void showUpgradeCheckResult(TaskPayload& payload) override;
    void runDownloadedInstaller(TaskPayload& payload) override;
    void showInstallerDownloadFailed(TaskPayload& payload) override;
};
