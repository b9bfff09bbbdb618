#pragma once
// Upgrade jobs: asking the cloud for a newer version (TASK_CHECK_NEW_VERSION)
// and downloading the installer with its signature
// (TASK_DOWNLOAD_INSTALLER).

#include "helper/ProcessHelper/JobKind.h"
#include "helper/tasks/TaskRecords.h"

#include <cstdint>

class UpgradeJobs : public JobKind {
public:
    using JobKind::JobKind;
    void checkNewVersionMain(VersionCheckJob& job);
    void downloadInstallerMain(InstallerDownloadJob& job);
};
