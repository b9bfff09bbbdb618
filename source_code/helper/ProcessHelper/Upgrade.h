#pragma once
// Upgrade jobs: asking the cloud for a newer version (TASK_CHECK_NEW_VERSION)
// and downloading the installer with its signature
// (TASK_DOWNLOAD_INSTALLER).

#include "helper/ProcessHelper/JobKind.h"
#include "helper/tasks/TaskRecords.h"

#include <cstdint>

class UpgradeJobs : public JobKind {
public:
    // The value TASK_INSTALLER_DOWNLOAD_FAILED carries when the installer
    // was refused (not verified: no key, no signature, a signature that does
    // not verify, too large); without a value the download itself failed.
    static constexpr std::intptr_t kInstallerRefused = 1;

    using JobKind::JobKind;
    void checkNewVersionMain(VersionCheckJob& job);
    void downloadInstallerMain(InstallerDownloadJob& job);
};
