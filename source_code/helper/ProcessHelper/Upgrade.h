#pragma once
// Upgrade jobs: asking the cloud for a newer version (TASK_CHECK_NEW_VERSION)
// and downloading the installer with its signature
// (TASK_DOWNLOAD_INSTALLER).

#include "helper/tasks/TaskRecords.h"

class ProcessHelper;

class UpgradeJobs {
public:
    explicit UpgradeJobs(ProcessHelper& ph) : ph_(ph) {}
    void checkNewVersionMain(VersionCheckJob& job);
    void downloadInstallerMain(InstallerDownloadJob& job);

private:
    ProcessHelper& ph_;
};
