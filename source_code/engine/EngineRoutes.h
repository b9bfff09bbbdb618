#pragma once
// Job routes of the account, the device connections, the heartbeat, the
// transfer list's deletions, new backup tasks and the upgrade (JobRoute.h).

#include "engine/CloudAccount.h"
#include "engine/DeviceConnect.h"
#include "engine/JobRoute.h"
#include "engine/P2pSetup.h"
#include "engine/Upgrade.h"

// Steps the engine serves itself (ProcessHelperEngine.cpp).
// Rows deleted by list kind, then the job itself is delivered to the UI.
void deleteFileTasksStep(TaskEngine& engine, int taskId, TaskPayload& payload);
// The slot carries a backup id; a copy of that task goes to the backup
// windows when it still exists.
void backupTaskCreatedStep(TaskEngine& engine, int taskId, TaskPayload& payload);

inline constexpr JobRoute<TASK_REFRESH_DEVICE_LIST, NoRecord, &CloudAccount::refreshFriendListsMain>
    kRefreshDeviceList{};
inline constexpr JobRoute<TASK_POLL_DEVICE_LIST, NoRecord, &CloudAccount::pollDeviceListMain> kPollDeviceList{};
inline constexpr JobRoute<TASK_LOGIN, LoginRequest, &CloudAccount::loginMain> kLogin{};
inline constexpr JobRoute<TASK_CONNECT_INFO, DeviceJob, &DeviceConnect::getDeviceConnectionInfoMain> kConnectInfo{};
inline constexpr JobRoute<TASK_HELLO, DeviceArgJob, &DeviceConnect::helloDeviceMain> kHello{};
inline constexpr JobRoute<TASK_GET_TOKEN, DeviceJob, &DeviceConnect::getDeviceTokenMain> kGetToken{};
inline constexpr JobRoute<TASK_INIT_P2P, P2pInitJob, &P2pSetup::initP2pMain> kInitP2p{};
inline constexpr JobRoute<TASK_HEARTBEAT, NoRecord, &ProcessHelper::heartbeatMain> kHeartbeat{};
inline constexpr JobRoute<TASK_DELETE_FILE_TASKS, FileTaskIdsJob, &deleteFileTasksStep> kDeleteFileTasks{};
inline constexpr JobRoute<TASK_BACKUP_TASK_CREATED, JobValue, &backupTaskCreatedStep> kBackupTaskCreated{};
inline constexpr JobRoute<TASK_CHECK_NEW_VERSION, VersionCheckJob, &UpgradeJobs::checkNewVersionMain>
    kCheckNewVersion{};
inline constexpr JobRoute<TASK_DOWNLOAD_INSTALLER, InstallerDownloadJob, &UpgradeJobs::downloadInstallerMain>
    kDownloadInstaller{};
