#pragma once
// ProcessHelper: the process-wide service singleton. It owns the task engine
// (one queue, one HTTP client and one worker per task id), the account state
// and one state object per area, and the requests and accessors every area
// shares. The handlers of most job kinds live in small classes built around
// it (JobKind.h: CloudAccount, DeviceConnect, P2pSetup, UpgradeJobs, the
// file services' DeviceDetails, DevicePaths, NewFolder, FileOperations,
// DeviceTransfer, NasFileReads, MediaJobs, FolderListing, FolderTrees, the
// transfers' TransferPages and TransferControl, BackupTaskOps); the install
// files' dispatch tables name them. It runs from its first use; stop() joins
// its workers and start() begins again from the first state.
//
// State of the areas: each object holds its data with the lock that guards
// it declared beside it, and has a reset() that stop() calls once every
// worker was joined:
// - sessions_ (DeviceSessions.cpp): device records, tunnel mappings, token
//   generations; renewals_ (TokenRenewals.cpp): renewals of refused tokens;
// - transfers_ (TransferState.cpp): the stop marker, the re-upload wait;
// - fileServices_ (FileServiceState.cpp): the player item, the timer step,
//   the remote-desktop port numbering;
// - backup_ (BackupState.cpp): the live folder watchers and their guard
//   thread (joined at reset), the change times of backed-up files.
//
// Implementation files, one per area:
// - engine: TaskEngine.cpp (queues and workers; QueueClient.h borrows a
//   queue's HTTP client), ProcessHelperEngine.cpp (singleton, start and stop,
//   dispatch table, the engine's own steps), UiHooks.cpp (the seam to the
//   windows), StoreSeam.cpp (the store's hooks into the engine);
// - service core: AccountState.cpp, CloudRequests.cpp, DeviceRequests.cpp,
//   ResultCodes.cpp, CloudAccount.cpp, Upgrade.cpp (+ InstallerSignature.cpp),
//   DeviceRecords.cpp (+ DeviceSessions.cpp), DeviceConnect.cpp,
//   DeviceTokenRenewal.cpp (+ TokenRenewals.cpp), P2pSetup.cpp,
//   Heartbeat.cpp (+ KeepAwake.cpp), JsonUtil.cpp;
// - device file services: FileService*.cpp, Playlist.cpp;
// - transfers: Transfer*.cpp, DownloadChecks.cpp, DownloadHasher.cpp,
//   DownloadTempFile.cpp;
// - backup: Backup*.cpp, Clipboard.cpp, ShellIntegration.cpp.
// Task ids, task records and the debug output are in results.
//
// Posting: post(kRoute, new Record{...}[, group]) or postFifo(kRoute, new
// Record{...}) with a job route of BackupRoutes.h, EngineRoutes.h,
// FileServiceRoutes.h or TransferRoutes.h (JobRoute.h); a device's named queue is
// post(kRoute, queueId, new Record{...}). The engine destroys a dropped record
// as its own type. Routes without a record take none; an integer in the
// payload slot (the backup id of kBackupTaskCreated) is a JobValue.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "engine/BackupState.h"
#include "engine/DeviceConnection.h"
#include "engine/DeviceSessions.h"
#include "engine/FileServiceState.h"
#include "engine/HttpResult.h"
#include "engine/TaskEngine.h"
#include "engine/TokenRenewals.h"
#include "engine/TransferState.h"
#include "results/TaskIds.h"
#include "results/TaskRecords.h"

struct UploadFileInfo;
struct UploadSend;

// The session key of a PC-hosted device from the "key" of its token answer
// ("" when there is none).
std::string SessionKeyOf(const std::string& storedKey);

// Focused browse pane (read by the copy, cut and select-all shortcuts).
constexpr int FOCUSED_PANE_FOLDERS = 1;
constexpr int FOCUSED_PANE_FILES = 2;

class ProcessHelper {
public:
    // The process's engine; made and started on first use, with the
    // process's result sink (ResultHandOff::process).
    static ProcessHelper& getInstance();

    TaskEngine& engine() { return engine_; }
    // The transfer engine's stop marker and knobs.
    TransferState& transfers() { return transfers_; }
    // The device file services' player item and knobs.
    FileServiceState& fileServices() { return fileServices_; }
    // Automatic backup's live watchers and change times.
    BackupState& backup() { return backup_; }

    // ----- lifecycle ---------------------------------------------------------
    // Stops every queue, cancels the requests in progress, joins every worker
    // (waiting at most `limit`) and stops the tunnel; then the account, the
    // device records, the tunnel mappings and every wait and port knob go
    // back to their first state. Work posted after a stop is dropped until
    // the next start. False when workers were still left at the limit: then
    // the engine stays stopped and the state is cleared by the next stop or
    // start that finds no worker left.
    // Not to be called on a worker of this engine.
    bool stop(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Starts a stopped engine afresh: no queues, names or link groups, the
    // default dispatcher and thread starter, every handler installed. Does
    // nothing while the engine runs; false when a stop is unfinished.
    bool start();
    bool isRunning() const { return running_.load(); }

    // ----- task engine -------------------------------------------------
    // Posts by a run-time id: the product posts through its routes only
    // (post, postFifo below); these serve tests and benchmarks that post
    // what no route names (a probe, a marker behind their jobs).
    void postTask(int taskId, TaskPayload payload, int linkGroup = LINK_GROUP_NONE) {
        engine_.postTask(taskId, std::move(payload), linkGroup);
    }
    template <class T>
        requires(!std::is_void_v<T>)
    void postTask(int taskId, T* record, int linkGroup = LINK_GROUP_NONE) {
        engine_.postTask(taskId, TaskPayload(record), linkGroup);
    }
    void postTaskFifo(int taskId, TaskPayload payload) { engine_.postTaskFifo(taskId, std::move(payload)); }
    template <class T>
        requires(!std::is_void_v<T>)
    void postTaskFifo(int taskId, T* record) {
        engine_.postTaskFifo(taskId, TaskPayload(record));
    }
    // Typed posts of a job route (JobRoute.h; see TaskEngine::post).
    template <class Route, class... Args>
    void post(const Route& route, Args&&... args) {
        engine_.post(route, std::forward<Args>(args)...);
    }
    template <class Route, class... Args>
    void postFifo(const Route& route, Args&&... args) {
        engine_.postFifo(route, std::forward<Args>(args)...);
    }
    int registerTaskQueue(const std::string& name, int baseId) { return engine_.registerTaskQueue(name, baseId); }
    // Sends a result by its kind (ResultKind.h; see TaskEngine::send).
    template <class Kind, class... Args>
    void send(const Kind& kind, Args&&... args) {
        engine_.send(kind, std::forward<Args>(args)...);
    }
    // A toast for the main window raised by the engine's work: sent as a
    // result (kEngineToast), each one, for the UI to show as its own.
    void raiseToast(const std::wstring& text, bool error);
    // Toast bar `which` (1 main window, 2 transfer list) shows `text` for a
    // while: a ToastJob on the bar's own coalescing queue ("<which>_weakhint"),
    // whose worker sends its show and hide (kToast). The queue's id.
    int postToast(int which, const std::wstring& text, bool error);
    bool isTaskObsolete(int taskId) { return engine_.isTaskObsolete(taskId); }
    bool isTaskStopped(int taskId) { return engine_.isTaskStopped(taskId); }
    bool takeLatestTask(int taskId, TaskPayload& out) { return engine_.takeLatestTask(taskId, out); }
    // Destroys a payload or result by its own type.
    void freeTaskPayload(int /*taskId*/, TaskPayload& payload) { payload.reset(); }
    // Handler of TASK_STOP_ALL.
    void stopAllTasksMain() { engine_.stopAllTasks(); }

    // ----- wake-ups of the transfer queues (pure posts) ------------------
    void startUploadTasks(const std::string& deviceId);
    void startUploadFile(const std::string& deviceId);
    void startDownloadFile(const std::string& deviceId);
    void startBackupCalcFile(const std::string& deviceId, int backupId);
    void startBackupUploadFile(const std::string& deviceId, int backupId);
    void startUpdateBackupTotalInfo(const std::string& deviceId, int backupId);
    // True only when the task's queue is pending or stopped and the row's
    // stored transfer status differs from `expectedStatus`.
    bool isFileTaskChanged(int taskId, int expectedStatus, const std::string& deviceId, std::int64_t fileId,
                           bool backupRow);

    // ----- account state -------------------------------------------------
    Json::Value getLoginData();
    std::wstring getToken();
    std::int64_t getAccountId();
    std::wstring getNickname();
    // "mobile" of "user" of the login data ("" before login).
    std::string getLoginMobile();
    Json::Value getFriendList();
    void getFriendByFaccId(Json::Value& entry, const std::string& deviceId);
    std::vector<std::string> getUnboundDevices();
    // Stores a login answer's "data" and its token together.
    void storeLoginData(const Json::Value& data);
    void storeFriendList(const Json::Value& list);
    void addUnboundDevice(const std::string& deviceId);

    // ----- cloud requests --------------------------------------------------
    std::wstring getCloudHeaders();
    HttpResult cloudGet(int taskId, const std::wstring& path, Json::Value& answer);
    HttpResult cloudPost(int taskId, const std::wstring& path, const Json::Value& body, Json::Value& answer);

    // ----- device requests -------------------------------------------------
    HttpResult nasGet(int taskId, const std::string& host, int port, const std::wstring& endpoint,
                      Json::Value& answer, bool privateClient = false);
    // A device GET whose answer holds one page of a list, read as it arrives:
    // of the answer's list `member` only the first `keep` entries are kept
    // (all when keep <= 0), so a device that sends every entry it has costs
    // the page's memory, and the answer's size is bounded only by what is
    // kept. Results as nasGet, on the task's shared client.
    HttpResult nasGetPage(int taskId, const std::string& host, int port, const std::wstring& endpoint,
                          const char* member, std::int64_t keep, Json::Value& answer);
    HttpResult nasPostJson(int taskId, const std::string& host, int port, const std::wstring& endpoint,
                           const Json::Value& body, Json::Value& answer);
    HttpResult nasPost(int taskId, const std::string& host, int port, const std::wstring& endpoint,
                       const char* body, std::size_t length, Json::Value& answer);
    HttpResult downloadUrlToFile(int taskId, const std::wstring& url, std::FILE* file);
    // Fetches `url` into the file `tmpPath` (UTF-8, replaced) and checks that
    // it holds the file, not an error answer; on failure the file is removed.
    // The caller renames it into place, so a failure keeps what was there.
    HttpResult downloadUrlToTempFile(int taskId, const std::wstring& url, const std::string& tmpPath);
    HttpResult httpGetJson(int taskId, const std::wstring& url, Json::Value& answer);
    HttpResult httpGetWithHeaders(int taskId, const std::wstring& url,
                                  const std::map<std::string, std::string>& headers, std::string& body,
                                  std::wstring* responseHeaders = nullptr);

    // ----- result codes and texts -----------------------------------------
    // The user text of a result or device code. A refused token is renewed
    // by the request that met it (renewDeviceToken), not here.
    void getNasErrorText(std::wstring& text, int code, const Json::Value& answer);

    // Signing in and the device list: CloudAccount (CloudAccount.h).
    // Version check and installer download: UpgradeJobs (Upgrade.h).

    // ----- device connection records ---------------------------------------
    bool getDeviceConnection(const std::string& deviceId, DeviceConnection& out);
    bool getDeviceInfoJson(const std::string& deviceId, Json::Value& out);
    bool getDeviceToken(const std::string& deviceId, std::string& accessToken, std::string& key);
    void setChannelUsable(const std::string& deviceId, int channel, bool usable);
    bool isAllChannelsTried(const std::string& deviceId);
    bool isDeviceConnected(const std::string& deviceId);
    bool getChannelAddress(const std::string& deviceId, int channel, std::string& host, int& port);
    bool getDeviceAddress(const std::string& deviceId, std::string& host, int& port);
    std::wstring getDeviceDisplayName(const std::string& deviceId);
    std::vector<P2pConnection> getTunnelMappings();
    // Writers used by the connection workers (each under the record lock;
    // nothing happens for a device without a record).
    void setChannelTried(const std::string& deviceId, int channel, bool tried);
    void storeHello(const std::string& deviceId, const Json::Value& answer);
    void storeToken(const std::string& deviceId, const Json::Value& answer);
    void storeDeviceInfo(const std::string& deviceId, const Json::Value& answer);
    // Records a tunnel mapping unless the device already has one; true when
    // it was recorded.
    bool addTunnelMapping(const P2pConnection& mapping);

    // ----- renewing a refused device token ---------------------------------
    // How many tokens were stored for the device so far. A request reads it
    // before it reads the token it is sent with.
    std::uint64_t getTokenGeneration(const std::string& deviceId);
    // After the device refused a request sent with a token of `generation`:
    // one renewal per device at a time. A newer token stored since is used
    // at once; a renewal already running is waited for and its token shared;
    // otherwise the device's token queue asks for one. True when a newer
    // token is there to repeat the request with.
    bool renewDeviceToken(const std::string& deviceId, std::uint64_t generation);
    // The token worker's request ended (token stored, or refused).
    void noteTokenRequestDone(const std::string& deviceId);
    // Longest wait for a renewal (tests shorten it).
    void setTokenRenewalWaitMs(int ms) { renewals_.setWaitMs(ms); }

    // ----- connecting to a device -----------------------------------------
    // Address, hellos, token and storage information: DeviceConnect
    // (DeviceConnect.h).
    // The session key of a PC-hosted device, decrypted from its stored token
    // answer ("" when there is none).
    std::string getSessionKey(const std::string& deviceId);

    // ----- peer-to-peer tunnel ---------------------------------------------
    // A device's tunnel set-up: P2pSetup (P2pSetup.h).
    std::atomic<bool> tunnelStarted{false};
    // Peer polls of a tunnel set-up and the wait between them (31 x 2000 ms;
    // tests shorten the wait).
    void setP2pPollWaitMs(int ms) { p2pPollWaitMs_ = ms; }
    // Next local tunnel port (18316 first).
    int nextP2pLocalPort();
    // Makes `port` the next local tunnel port.
    void setNextP2pLocalPort(int port) { p2pLocalPort_.store(port - 1); }
    // Tests on a shared machine: tunnel and remote-desktop mappings listen on
    // ports the system chooses (port 0) instead of the numbered ones. Back to
    // the numbered ports at every stop.
    void setP2pLocalPortsFromSystem(bool fromSystem) { p2pPortsFromSystem_.store(fromSystem); }

    // ----- heartbeat ---------------------------------------------------------
    void heartbeatMain();
    // One pass of the heartbeat (posts and keep-awake), without the sleep.
    void heartbeatPass();
    void setHeartbeatIntervalMs(int ms) { heartbeatIntervalMs_ = ms; }
    // A connection attempt for the device now, as the heartbeat makes one
    // (on the device's coalescing connect-info queue): a device that went
    // offline is told as such (its card goes grey), one that answers is
    // connected again.
    void checkDeviceConnection(const std::string& deviceId);

    // ----- streaming transfers ---------------------------------------------
    HttpResult nasUploadFile(const UploadSend& send, Json::Value& answer);
    // Only data reaches the file: an answer that proves it is the range asked
    // for (`AnswerIsFileData`, with the file's listed size). Any other answer gives HTTP_RESULT_NOT_FILE_DATA (404: the
    // device's error answer, HTTP_RESULT_ERROR_BODY) and its body (up to
    // 64 KiB) goes to `errorBody` when one is given.
    // (RangeDownload.h).
    HttpResult nasDownloadRange(const struct RangeDownload& request, std::string* errorBody = nullptr);

    // ----- values of the windows -------------------------------------------
    std::atomic<int> mainViewNumber{0};
    std::atomic<int> focusedBrowsePane{0};

    // Installs the engine's handlers and built-in steps again (tests that
    // replaced some of them).
    void installHandlers();
    // Fills the store's table of calls into the engine (StoreSeam.cpp).
    void installStoreHooks();

    // ----- device file services ----------------------------------------------
    // (listing, paths, create/rename/delete/move/copy, transfer between
    // devices, thumbnails and cache, media preparation). Records:
    // FileServiceRecords.h; files FileService*.cpp.
    void installFileServiceHandlers();
    // Listing pages (the queue id is the caller's task id).
    HttpResult queryNasLabels(int queueId, const struct LabelListRequest& request, Json::Value& answer);
    HttpResult queryNasFiles(int queueId, const struct LabelListRequest& request, Json::Value& answer,
                             bool forceFolderMode = false);
    HttpResult queryWinNasFolders(int queueId, const struct PathListRequest& request, Json::Value& answer);
    HttpResult queryWinNasFiles(int queueId, const struct PathListRequest& request, Json::Value& answer);
    // Their handlers: FolderListing; folder trees and the backup destination
    // picker: FolderTrees; device details, remote-desktop address, device
    // picture: DeviceDetails (the file services' job kinds:
    // FileServiceJobs.h).
    // Next local port of a remote-desktop mapping (16316 first).
    int nextRemoteDesktopLocalPort();
    // The local address of the device's remote-desktop mapping made earlier
    // in this run of the engine, "" when there is none (any thread).
    std::string remoteDesktopAddress(const std::string& deviceId) const {
        return fileServices_.rememberedRemoteDesktopAddress(deviceId);
    }
    // Display paths of labels and files (breadcrumbs and the paste check:
    // DevicePaths).
    std::wstring getFolderLabelPath(int taskId, const std::string& deviceId, const std::string& labelId);
    std::wstring getFileLabelPath(const std::string& deviceId, const std::string& fileId);
    // Every label above a hardware label, through all of its parents (device
    // getFolderDetails); false when the device does not answer usably.
    bool fetchFolderDetails(int taskId, const std::string& deviceId, const std::string& labelId, Json::Value& answer);
    bool getLabelAncestors(int taskId, const std::string& deviceId, const std::string& labelId,
                           std::vector<std::string>& ancestors);
    // Creating folders and labels (the "new folder" command: NewFolder).
    HttpResult createNasFolder(const struct NasFolderRequest& request, Json::Value& answer);
    bool createNasLabelPath(const std::string& deviceId, const std::wstring& base, const std::wstring& relativePath,
                            std::wstring* deepest = nullptr);
    // Posts a rename of an item of the current location (delete, move, copy,
    // mount and rename run in FileOperations).
    void renameNasLabelOrFile(const std::wstring& target, const std::wstring& newName, bool isFile);
    // Transfer between devices: DeviceTransfer. Thumbnails, file cache,
    // details: NasFileReads; direct links.
    std::string getNasFileDownloadUrl(const std::string& deviceId, const std::wstring& fileIdOrPath);
    std::wstring getLastFileErrorText();
    // Toast and player timers, media preparation: MediaJobs.
    // Waits of the toast and player timers (500 ms steps; tests shorten them).
    void setFileServiceTimerStepMs(int ms) { fileServices_.setTimerStepMs(ms); }
    // ----- end of device file services ---------------------------------------

    // ----- transfer engine ---------------------------------------------------
    // (upload and download queues, hashing, transfer-list pages and counts,
    // transfer control). Records: TransferRecords.h.
    void installTransferHandlers();
    // Upload intake and wake-ups.
    void addUploadMain(struct AddUploadJob& job);
    void startCalcFile(const std::string& deviceId);
    void startAutoReupload(const std::string& deviceId);
    void postRefreshEntry(const std::string& deviceId);
    // Upload folder walker, hashing, upload worker.
    void parseUploadFolderMain(DeviceJob& job);
    void calcFileMain(DeviceArgJob& job);
    // MD5 of the file into `hash`; on failure `error` is 1 (cannot be
    // opened), 2 (not the expected size: changed) or 3 (the disk failed to
    // give its bytes), the file error set for 1 and 3.
    bool calcFileHash(const DeviceArgJob& job, const std::wstring& localPath, std::int64_t fileId,
                      std::int64_t expectedSize, std::string& hash, int& error, bool skipCheck);
    void uploadFileMain(DeviceArgJob& job);
    void autoReuploadMain(DeviceQueueJob& job);
    // Wait of the automatic re-upload (300000 ms; tests shorten it).
    void setAutoReuploadWaitMs(int ms) { transfers_.setAutoReuploadWaitMs(ms); }
    // Device upload protocol, for the row as it is to be sent: its user,
    // local and parent paths, destination (`parentLabelId`), hash, size
    // (`fileBytes`), backup id and device path (`nasPath`).
    int uploadFileByHash(const DeviceArgJob& job, const UploadFileInfo& row, Json::Value& reply);
    // `staleEnd` >= 0 (PC-hosted only): the device keeps bytes of another
    // version under the path, up to `staleEnd` (0 when not known); the file
    // goes from its first byte, and unless the device takes that first
    // piece as a new start the call ends with UPLOAD_RESULT_START_REFUSED.
    int uploadFile(const DeviceArgJob& job, const UploadFileInfo& row, std::int64_t offset, Json::Value& reply,
                   std::int64_t staleEnd = -1);
    // PC-hosted: the device's delete request for the row's path, which
    // drops the bytes it keeps there (and a file of that name).
    int removeUploadTarget(const DeviceArgJob& job, const UploadFileInfo& row, Json::Value& reply);
    // Download intake, folder expansion, worker, direct links.
    void addDownloadMain(struct AddDownloadJob& job);
    void startDownloadTasks(const std::string& deviceId);
    void createDownloadFolderMain(DeviceJob& job);
    void downloadFileMain(DeviceJob& job);
    int downloadFile(int queueId, const std::string& deviceId, struct DownloadFileInfo& row,
                     Json::Value& errorReply);
    std::string getThirdPartyDownloadUrl(int queueId, const std::string& deviceId, struct DownloadFileInfo& row);
    // Transfer-list pages: TransferPages; counts; control: TransferControl
    // (TransferJobs.h).
    void refreshEntryMain(DeviceQueueJob& job);
    // ----- end of transfer engine --------------------------------------------

    // ----- automatic backup --------------------------------------------------
    // (folder watchers, scans, backup hashing and upload, task operations,
    // clipboard item lists, hand-over from a second instance). Records:
    // BackupRecords.h; helpers Backup.h, Clipboard.h, ShellIntegration.h.
    void installBackupHandlers();
    // Folder watchers and their change batches.
    void startNasBackups(const std::string& deviceId);
    void nasBackupMain(struct BackupJob& job);
    void backupFileChangesMain(struct BackupChangeBatch& batch);
    // Scans and totals.
    void backupScanMain(BackupQueueJob& job);
    void getMaxScanTimestamp(const std::wstring& folder, const struct BackupScanTimes& start,
                             struct BackupFolderSurvey& out);
    void updateBackupTotalInfoMain(BackupQueueJob& job);
    // Per-task hashing and upload.
    void backupCalcFileMain(DeviceArgJob& job);
    void backupUploadFileMain(DeviceArgJob& job);
    // Task operations: BackupTaskOps (BackupTaskOps.h).
    // ----- end of automatic backup -------------------------------------------

private:
    // cloudGet and cloudPost: a POST when `body` is given.
    HttpResult cloudRequest(int taskId, const std::wstring& path, const Json::Value* body, Json::Value& answer);
    explicit ProcessHelper(ResultSink& results);
    ~ProcessHelper() = default;
    // Stops the watchers and the tunnel and puts the state back to the
    // first one (once every worker was joined; under the lifecycle lock).
    void clearStoppedState();

    TaskEngine engine_;
    // Serialises start and stop; `running_` is read without it.
    std::mutex lifecycleLock_;
    std::atomic<bool> running_{true};
    bool stateCleared_ = true;  // (lifecycle lock)

    // Account state. Each lock is held only inside the accessors that read
    // or write its data, which call nothing that takes a lock of the engine.
    // Guards loginData_, token_ and the cloud headers' request-id sequence.
    std::mutex loginLock_;
    Json::Value loginData_;
    std::wstring token_;
    std::int64_t headerSecond_ = 0;
    std::int64_t headerCount_ = 0;
    // Guards friendList_ and unboundDevices_.
    std::mutex friendListLock_;
    Json::Value friendList_;
    std::vector<std::string> unboundDevices_;

    // Device records, tunnel mappings and token generations (their own lock).
    DeviceSessions sessions_;
    std::mutex tunnelStartLock_;  // guards the start of the tunnel (tunnelStarted)
    std::atomic<int> p2pLocalPort_{18315};
    std::atomic<bool> p2pPortsFromSystem_{false};

    // Renewals of refused tokens per device (their own lock).
    TokenRenewals renewals_;
    std::atomic<int> p2pPollWaitMs_{2000};
    std::atomic<int> heartbeatIntervalMs_{300000};

    // The transfer engine's own state (its own locks).
    TransferState transfers_;
    // The device file services' own state (its own lock).
    FileServiceState fileServices_;
    // Automatic backup's own state (its own locks and guard thread).
    BackupState backup_;

    friend class ProcessHelperAccess;
    // Job kinds that use the tunnel's start lock and wait, the device
    // records' writer or the account token as they stand.
    friend class DeviceConnect;
    friend class P2pSetup;
    friend class DeviceDetails;
};
