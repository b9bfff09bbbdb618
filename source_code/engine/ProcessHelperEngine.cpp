// The singleton, its dispatch table and the steps the engine serves itself.

#include <string>
#include "engine/ResultKinds.h"

#include "engine/Backup.h"
#include "engine/EngineRoutes.h"
#include "engine/DeviceConnect.h"
#include "engine/P2pSetup.h"
#include "engine/Upgrade.h"
#include "results/DebugOutput.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "net/P2pTunnel.h"
#include "store/DBHelper.h"
#include "quillmerecommon/Logger.h"

namespace {

// Handlers of later subsystems that are not part of this build: the payload
// is destroyed by its own type and the fact is logged.
void notBuiltHandler(TaskEngine& engine, int taskId, TaskPayload&) {
    QM_LOG("task %d (base %d): no handler in this build, payload dropped", taskId, engine.baseIdOf(taskId));
}

}  // namespace

void deleteFileTasksStep(TaskEngine& engine, int, TaskPayload& payload) {
    FileTaskIdsJob* job = payload.as<FileTaskIdsJob>();
    if (!job) return;
    DBHelper& db = DBHelper::getInstance();
    switch (job->listKind) {
    case TASK_LIST_KIND_UPLOAD:
        db.deleteUploadFiles(job->deviceId, job->fileIds);
        ProcessHelper::getInstance().transfers().uploadFailures().forget(job->deviceId, job->fileIds);
        break;
    case TASK_LIST_KIND_DOWNLOAD:
        db.deleteDownloadFiles(job->deviceId, job->fileIds);
        break;
    case TASK_LIST_KIND_BACKUP_FILES:
        db.deleteBackupFiles(job->deviceId, job->fileIds);
        ProcessHelper::getInstance().startUpdateBackupTotalInfo(job->deviceId, job->backupId);
        break;
    default:
        break;
    }
    engine.send(kFileTasksDeleted, payload.take<FileTaskIdsJob>());
}

void backupTaskCreatedStep(TaskEngine& engine, int, TaskPayload& payload) {
    int backupId = static_cast<int>(payload.intValue());
    auto info = std::make_unique<BackupTaskInfo>();
    if (DBHelper::getInstance().getBackupTask(backupId, info.get()))
        engine.send(kBackupTaskAdded, std::move(info));
}

ProcessHelper& ProcessHelper::getInstance() {
    // Never destroyed: workers are not joined at exit and may still use it.
    static ProcessHelper* instance = new ProcessHelper(ResultHandOff::process());
    return *instance;
}

ProcessHelper::ProcessHelper(ResultSink& results)
    : engine_(results),
      backup_(BackupState::WatcherChecks{
          [this](int queueId) { return engine_.isTaskStopped(queueId); },
          [](int backupId) { return DBHelper::getInstance().isBackupTaskExists(backupId); }}) {
    installHandlers();
}

bool ProcessHelper::stop(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> g(lifecycleLock_);
    running_.store(false);
    stateCleared_ = false;
    if (!engine_.stopAndJoin(limit)) {
        std::string left;
        for (const std::string& name : engine_.busyQueues()) left += (left.empty() ? "" : ", ") + name;
        QM_LOG("engine stop: workers still running after %lld ms: %s", static_cast<long long>(limit.count()),
               left.c_str());
        return false;
    }
    clearStoppedState();
    return true;
}

bool ProcessHelper::start() {
    std::lock_guard<std::mutex> g(lifecycleLock_);
    if (running_.load()) return true;
    if (!engine_.reset()) return false;
    // A stop that gave up at its limit left the state as it was.
    if (!stateCleared_) clearStoppedState();
    installHandlers();
    running_.store(true);
    return true;
}

void ProcessHelper::clearStoppedState() {
    // The watchers are workers of the engine and ended with them; starts
    // of watchers that were still queued are void, and the watchers' guard
    // thread is joined.
    backup_.reset();
    {
        // The tunnel library's mappings and start go with the engine, also
        // those of a start that was not recorded as done.
        std::lock_guard<std::mutex> t(tunnelStartLock_);
        tunnelStarted.store(false);
        stopP2pTunnel();
    }
    {
        std::lock_guard<std::mutex> l(loginLock_);
        loginData_ = Json::Value();
        token_.clear();
        headerSecond_ = 0;
        headerCount_ = 0;
    }
    {
        std::lock_guard<std::mutex> f(friendListLock_);
        friendList_ = Json::Value();
        unboundDevices_.clear();
    }
    sessions_.clear();
    p2pLocalPort_.store(18315);
    p2pPortsFromSystem_.store(false);
    renewals_.reset();
    p2pPollWaitMs_.store(2000);
    heartbeatIntervalMs_.store(300000);
    mainViewNumber.store(0);
    focusedBrowsePane.store(0);
    fileServices_.reset();
    transfers_.reset();
    stateCleared_ = true;
}

void ProcessHelper::installHandlers() {
    TaskEngine& e = engine_;
    e.setFallbackHandler(&notBuiltHandler);
    e.install(kRefreshDeviceList);
    e.install(kPollDeviceList);
    e.install(kLogin);
    e.install(kConnectInfo);
    e.install(kHello);
    e.install(kGetToken);
    e.install(kInitP2p);
    e.install(kHeartbeat);
    e.install(kDeleteFileTasks);
    e.install(kBackupTaskCreated);
    e.install(kCheckNewVersion);
    e.install(kDownloadInstaller);
    installTransferHandlers();
    installFileServiceHandlers();
    installBackupHandlers();
    installStoreHooks();
}
