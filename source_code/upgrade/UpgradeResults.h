// Upgrade check, installer download and installer start.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"
#include "platform/win/TrustedFile.h"

#include <string>

// The line of the upgrade window's box that says which part of the
// publisher key file's path makes it unsafe, and why.
std::wstring PublisherKeyRefusalText(FileTrust verdict, const std::string& where);

class UpgradeResultHandlers final : public UpgradeResults {
public:
    void showUpgradeCheckResult(TaskPayload& payload) override;
    void runDownloadedInstaller(TaskPayload& payload) override;
    void showInstallerDownloadFailed(TaskPayload& payload) override;
};
