// The results the engine hands to the windows, as each window family shows
// them: one abstract class per family, one operation per result it follows,
// named after what it does. Each family implements its own (the class named
// in its comment); the shell hands references to them all to the dispatcher
// in one ResultFamilies, and the dispatcher's switch (ResultRoutes.cpp) calls
// the operation of each family that follows an id. "Go to definition" on a
// call there lands here, "find implementations" on the family's handler.
//
// Every operation runs on the UI thread and is handed the result's payload:
// it reads the record it expects (a payload of another type, or none, is
// ignored) and may take it; whatever is left is freed by the dispatcher once
// every family that follows the result had it.
#pragma once

class TaskPayload;

// The login window: a failed sign-in, and the logout the cloud ordered
// (login/LoginResults: LoginResultHandlers).
class LoginResults {
public:
    virtual void showLoginError(TaskPayload& payload) = 0;  // LoginFailure
    virtual void logout(TaskPayload& payload) = 0;          // no payload

protected:
    ~LoginResults() = default;
};

// The main window and what it owns: the sign-in that opens it, the device
// list, the avatar, the running-transfer count, the tray menu
// (main_window/MainWindowResults: MainWindowResultHandlers).
class MainWindowResults {
public:
    virtual void finishLogin(TaskPayload& payload) = 0;           // no payload
    virtual void showHomeDevices(TaskPayload& payload) = 0;       // no payload
    virtual void showUserProfile(TaskPayload& payload) = 0;       // no payload
    virtual void showRunningTaskCount(TaskPayload& payload) = 0;  // int64 record
    virtual void showTrayMenu(TaskPayload& payload) = 0;          // no payload

protected:
    ~MainWindowResults() = default;
};

// The home page's device cards (home/HomeResults: HomeResultHandlers).
class HomeResults {
public:
    virtual void showDeviceOffline(TaskPayload& payload) = 0;      // DeviceText
    virtual void showDeviceTimeout(TaskPayload& payload) = 0;      // DeviceText
    virtual void showDeviceConnected(TaskPayload& payload) = 0;    // DeviceText; the device's queues start
    virtual void showDeviceStorage(TaskPayload& payload) = 0;      // DeviceJsonNotice
    virtual void showDeviceError(TaskPayload& payload) = 0;        // DeviceText
    virtual void updateDeviceThumbnail(TaskPayload& payload) = 0;  // DeviceThumbnailJob

protected:
    ~HomeResults() = default;
};

// The navigator's history and breadcrumb
// (navigator/NavigatorResults: NavigatorResultHandlers).
class NavigatorResults {
public:
    virtual void pushNavigatorLocation(TaskPayload& payload) = 0;  // NavigateRequest
    virtual void showNavigatorNodes(TaskPayload& payload) = 0;     // PathNodeList

protected:
    ~NavigatorResults() = default;
};

// The browse views (browse/BrowseResults: BrowseResultHandlers).
class BrowseResults {
public:
    virtual void showLabelPage(TaskPayload& payload) = 0;           // LabelListResult
    virtual void showLabelFilePage(TaskPayload& payload) = 0;       // LabelListResult
    virtual void showFolderPage(TaskPayload& payload) = 0;          // PathListResult
    virtual void showFolderFilePage(TaskPayload& payload) = 0;      // PathListResult
    virtual void showLoadFailure(TaskPayload& payload) = 0;         // ListFailure
    virtual void removeBrowseItems(TaskPayload& payload) = 0;       // RemoveFileJob
    virtual void updateNasFileThumbnail(TaskPayload& payload) = 0;  // ThumbnailResult
    virtual void refreshAfterCopyMove(TaskPayload& payload) = 0;    // NasOperationJob
    virtual void refreshAfterTransfer(TaskPayload& payload) = 0;    // DeviceTransferJob
    virtual void refreshAfterNewFolder(TaskPayload& payload) = 0;   // NewFolderJob
    virtual void applyRenameResult(TaskPayload& payload) = 0;       // RenameJob
    // A transfer row's change (FileTaskUpdate): an upload that finished into
    // the place shown lists that place again.
    virtual void relistAfterUpload(TaskPayload& payload) = 0;

protected:
    ~BrowseResults() = default;
};

// The transfer lists, of all devices and of each (task/TaskResults:
// TaskListResultHandlers).
class TaskListResults {
public:
    virtual void showTransferCounts(TaskPayload& payload) = 0;    // TaskCountsResult
    virtual void showTaskPage(TaskPayload& payload) = 0;          // TaskPageResult
    virtual void syncTaskPage(TaskPayload& payload) = 0;          // TaskPageResult
    virtual void insertTaskRows(TaskPayload& payload) = 0;        // TaskRowsResult
    virtual void appendTaskRows(TaskPayload& payload) = 0;        // TaskRowsResult
    virtual void removeTaskRows(TaskPayload& payload) = 0;        // FileTaskIdsJob
    virtual void updateFileTask(TaskPayload& payload) = 0;        // FileTaskUpdate
    virtual void applyPauseResult(TaskPayload& payload) = 0;      // FileTaskPauseJob
    virtual void finishPauseAll(TaskPayload& payload) = 0;        // PauseAllJob
    virtual void finishRemoveAll(TaskPayload& payload) = 0;       // RemoveAllJob
    virtual void markBackupScanning(TaskPayload& payload) = 0;    // BackupTaskRef
    virtual void markBackupScanDone(TaskPayload& payload) = 0;    // BackupTaskRef
    virtual void showBackupTotals(TaskPayload& payload) = 0;      // BackupTotalsNotice
    virtual void showLocateText(TaskPayload& payload) = 0;        // LocateTaskJob
    virtual void showUploadDeferred(TaskPayload& payload) = 0;    // FileTaskDeferred
    virtual void showReuploadReset(TaskPayload& payload) = 0;     // device id, or DeviceQueueJob
    virtual void removeBackupTaskRows(TaskPayload& payload) = 0;  // BackupTaskIdsJob

protected:
    ~TaskListResults() = default;
};

// The backup tasks window, the backup settings window's destination picker
// (backup/BackupServices: BackupResultHandlers).
class BackupResults {
public:
    virtual void showBackupTasks(TaskPayload& payload) = 0;        // BackupTaskListResult
    virtual void showBackupDestination(TaskPayload& payload) = 0;  // BackupDestinationResult
    virtual void addBackupTaskCard(TaskPayload& payload) = 0;      // BackupTaskInfo
    virtual void removeBackupTaskCards(TaskPayload& payload) = 0;  // BackupTaskIdsJob
    virtual void showPickerChildren(TaskPayload& payload) = 0;     // PickerChildrenResult

protected:
    ~BackupResults() = default;
};

// The save window's destination tree (save/SaveResults: SaveResultHandlers).
class SaveResults {
public:
    virtual void addSaveTreeChildren(TaskPayload& payload) = 0;    // TreeChildrenResult
    virtual void handleTreeNodeFailure(TaskPayload& payload) = 0;  // TreeNodeNotice

protected:
    ~SaveResults() = default;
};

// The details window (detail/DetailResults: DetailResultHandlers).
class DetailResults {
public:
    virtual void showDetails(TaskPayload& payload) = 0;  // DetailsResult

protected:
    ~DetailResults() = default;
};

// The device details and remote-desktop windows
// (device/DeviceResults: DeviceResultHandlers).
class DeviceResults {
public:
    virtual void showDeviceInfo(TaskPayload& payload) = 0;     // DeviceInfoResult
    virtual void showRemoteAddress(TaskPayload& payload) = 0;  // RemoteAddressResult

protected:
    ~DeviceResults() = default;
};

// The media player (mediaplayer/videoplayer/PlayerResults:
// PlayerResultHandlers).
class PlayerResults {
public:
    virtual void playMedia(TaskPayload& payload) = 0;       // the media type as value
    virtual void hidePlayerBars(TaskPayload& payload) = 0;  // no payload

protected:
    ~PlayerResults() = default;
};

// The upgrade window: the check, the installer's download and start
// (upgrade/UpgradeResults: UpgradeResultHandlers).
class UpgradeResults {
public:
    virtual void showUpgradeCheckResult(TaskPayload& payload) = 0;       // UpgradeCheckResult
    virtual void runDownloadedInstaller(TaskPayload& payload) = 0;       // InstallerDownloadResult
    virtual void showInstallerDownloadFailed(TaskPayload& payload) = 0;  // value: why (or none)

protected:
    ~UpgradeResults() = default;
};

// The routines the windows share: a device file opened from the cache, a
// paste the device checked (helper/UiRoutines/UiRoutineResults:
// RoutineResultHandlers).
class RoutineResults {
public:
    virtual void openCachedFile(TaskPayload& payload) = 0;    // OpenFileJob
    virtual void finishPasteCheck(TaskPayload& payload) = 0;  // PasteCheckJob

protected:
    ~RoutineResults() = default;
};

// Every family that shows results, as the shell hands them to the
// dispatcher. The members are references: a family left out does not
// compile.
struct ResultFamilies {
    LoginResults& login;
    MainWindowResults& mainWindow;
    HomeResults& home;
    NavigatorResults& navigator;
    BrowseResults& browse;
    TaskListResults& taskList;
    BackupResults& backup;
    SaveResults& save;
    DetailResults& detail;
    DeviceResults& device;
    PlayerResults& player;
    UpgradeResults& upgrade;
    RoutineResults& routines;
};
