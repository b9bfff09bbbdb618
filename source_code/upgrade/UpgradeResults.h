// Upgrade check, installer download and installer start.
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"
#include "platform/win/TrustedFile.h"

#include <string>

// The line of the upgrade window's box that says which part of the
// publisher key file's path makes it unsafe, and why.
std::wstring PublisherKeyRefusalText(FileTrust verdict, const std::string& where);

class UpgradeResultHandlers final {
public:
    // Routes the upgrade check's and the installer's results to this
    // family's handlers.
    void routeResults(ResultRoutes& routes);

    void showUpgradeCheckResult(UpgradeCheckResult& result);
    void runDownloadedInstaller(InstallerDownloadResult& result);
    void showInstallerDownloadFailed(InstallerDownloadFailure& failure);
};
