#pragma once
// Upgrade jobs: asking the cloud for a newer version (TASK_CHECK_NEW_VERSION)
// and downloading the installer with its signature, checking and starting
// it (TASK_DOWNLOAD_INSTALLER). The key file, the installer and its
// signature are read here, on the engine's worker, never on the UI thread.

#include "engine/JobKind.h"
#include "results/TaskRecords.h"
#include "platform/win/TrustedFile.h"

#include <cstdint>
#include <string>

// What TASK_INSTALLER_DOWNLOAD_FAILED carries when the publisher key file is
// not safe to use (its place or mode, IsUnsafePlace): the part of its path
// at fault and why.
struct PublisherKeyRefusal {
    FileTrust verdict = FileTrust::Unset;
    std::string where;
};

// TASK_INSTALLER_DOWNLOAD_FAILED: why the installer was not downloaded or
// started.
struct InstallerDownloadFailure {
    // The installer was refused (not verified: no key, no signature, a
    // signature that does not verify, too large), rather than its download
    // or its start failing.
    bool refused = false;
    // The publisher key file is not safe to use (verdict Unset: the key was
    // not the cause).
    PublisherKeyRefusal key;
};

class UpgradeJobs : public JobKind {
public:
    using JobKind::JobKind;
    void checkNewVersionMain(VersionCheckJob& job);
    // The installer is downloaded and checked as it streams. With the job's
    // `start`, an installer already at its path is checked and started
    // first (one that does not verify is removed and fetched again), and a
    // downloaded one is started too: TASK_INSTALLER_DOWNLOADED then means
    // it runs.
    void downloadInstallerMain(InstallerDownloadJob& job);
};
