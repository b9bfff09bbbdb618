/*
 * Routes each result a worker posts to the UI to the window-family operations that show it.
 * RouteResult switches on the task id and calls the operation of each family that follows it
 * through the references in ResultFamilies. The local lambda reports the id and the operation's
 * name to an optional observer just before that operation runs. The observer is a plain function
 * pointer set by setRouteObserver and kept in an atomic, so setting it needs no lock while routing
 * reads it on the UI thread.
 */
#include "helper/ProcessUIHelper/ResultRoutes.h"

#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/ProcessUIHelper/ResultFamilies.h"
#include "helper/tasks/TaskIds.h"
#include "ui/common/WeakHintUI.h"

#include <atomic>

namespace {

// Null until setRouteObserver stores a function. A null value means routing reports nothing.
std::atomic<void (*)(const ResultRoute&, const TaskPayload&)> g_observer{nullptr};

}  // namespace

// Only one observer is kept: a second call replaces the first, and passing nullptr stops the
// reports.
void ProcessUIHelper::setRouteObserver(void (*observer)(const ResultRoute&, const TaskPayload&))
{
    g_observer.store(observer);
}

// Every result a worker hands to the UI and the families that show it. A
// result several windows follow calls each in turn, in the order written
// (a deleted backup task: the transfer lists, then the backup tasks
// window). Ids of queues whose results come under other ids, and work
// without a result, have no case: their payload is left to the sender.
bool RouteResult(const ResultFamilies& to, int taskId, TaskPayload& payload)
{
    // The payload, once the observer was told which operation takes it.
    auto as = [&](const char* operation) -> TaskPayload& {
        // The observer is loaded on every call, so a result two families follow reports twice. For
        // example, TASK_UPDATE_FILE_TASK reports updateFileTask and then relistAfterUpload, each
        // as that call's argument is built, before the call itself runs.
        if (auto* observer = g_observer.load()) observer(ResultRoute{taskId, operation}, payload);
        // The same payload object is handed to every family of the case, so the second family sees
        // it as the first one left it.
        return payload;
    };
    switch (taskId) {
    // ----- no window: shown where it is made, or the engine's toasts -----
    case TASK_DEVICE_CONNECTING:
        // Nothing here reads the payload. The id only reports to the observer and counts as
        // routed, so the caller is told a family took it.
        as("inline");
        return true;
    case TASK_WEAKHINT:
        // Toasts go to a static ProcessUIHelper function rather than through a family reference.
        ProcessUIHelper::showToast(as("showToast"));
        return true;

    // ----- login window -----
    case TASK_LOGIN_FAILED:
        to.login.showLoginError(as("showLoginError"));
        return true;
    case TASK_LOGOUT:
        to.login.logout(as("logout"));
        return true;

    // ----- main window -----
    case TASK_LOGIN_SUCCEEDED:
        // A successful sign-in goes to the main window's family, not the login family, because
        // finishing it closes the login form and opens the main window.
        to.mainWindow.finishLogin(as("finishLogin"));
        return true;
    case TASK_REFRESH_DEVICE_LIST:
        to.mainWindow.showHomeDevices(as("showHomeDevices"));
        return true;
    case TASK_USER_INFO:
        to.mainWindow.showUserProfile(as("showUserProfile"));
        return true;
    case TASK_RUNNING_TASK_COUNT:
        to.mainWindow.showRunningTaskCount(as("showRunningTaskCount"));
        return true;
    case TASK_SHOW_TRAY_MENU:
        to.mainWindow.showTrayMenu(as("showTrayMenu"));
        return true;

    // ----- home page -----
    case TASK_DEVICE_OFFLINE:
        to.home.showDeviceOffline(as("showDeviceOffline"));
        return true;
    case TASK_DEVICE_CONNECT_TIMEOUT:
        to.home.showDeviceTimeout(as("showDeviceTimeout"));
        return true;
    case TASK_DEVICE_CONNECTED:
        // The home family both marks the card online and starts the device's queues, so this one
        // id drives both.
        to.home.showDeviceConnected(as("showDeviceConnected"));
        return true;
    case TASK_DEVICE_STORAGE_INFO:
        to.home.showDeviceStorage(as("showDeviceStorage"));
        return true;
    case TASK_DEVICE_CONNECT_ERROR:
        to.home.showDeviceError(as("showDeviceError"));
        return true;
    case TASK_DEVICE_THUMBNAIL:
        to.home.updateDeviceThumbnail(as("updateDeviceThumbnail"));
        return true;

    // ----- navigator -----
    case TASK_NAVIGATE:
        to.navigator.pushNavigatorLocation(as("pushNavigatorLocation"));
        return true;
    case TASK_PATH_INFO_RESULT:
        to.navigator.showNavigatorNodes(as("showNavigatorNodes"));
        return true;

    // ----- browse views -----
    case TASK_LIST_LABELS:
        to.browse.showLabelPage(as("showLabelPage"));
        return true;
    case TASK_LIST_LABEL_FILES:
        to.browse.showLabelFilePage(as("showLabelFilePage"));
        return true;
    case TASK_LIST_FOLDERS:
        to.browse.showFolderPage(as("showFolderPage"));
        return true;
    case TASK_LIST_FOLDER_FILES:
        to.browse.showFolderFilePage(as("showFolderFilePage"));
        return true;
    case TASK_LIST_FAILED:
        to.browse.showLoadFailure(as("showLoadFailure"));
        return true;
    case TASK_REMOVE_FILE:
        to.browse.removeBrowseItems(as("removeBrowseItems"));
        return true;
    case TASK_DOWNLOAD_NAS_FILE_THUMBNAIL:
        to.browse.updateNasFileThumbnail(as("updateNasFileThumbnail"));
        return true;
    case TASK_NAS_FILE_OR_LABEL_OPERATION:
        to.browse.refreshAfterCopyMove(as("refreshAfterCopyMove"));
        return true;
    case TASK_TRANSFER_TO_DEVICE:
        to.browse.refreshAfterTransfer(as("refreshAfterTransfer"));
        return true;
    case TASK_NEW_FOLDER:
        to.browse.refreshAfterNewFolder(as("refreshAfterNewFolder"));
        return true;
    case TASK_RENAME_NAS_FILE_OR_LABEL:
        to.browse.applyRenameResult(as("applyRenameResult"));
        return true;

    // ----- transfer lists (and what follows their rows) -----
    case TASK_UPDATE_FILE_TASK:
        // The rows first; then an upload that arrived in the place shown
        // lists it again.
        to.taskList.updateFileTask(as("updateFileTask"));
        to.browse.relistAfterUpload(as("relistAfterUpload"));
        return true;
    case TASK_REFRESH_ENTRY:
        to.taskList.showTransferCounts(as("showTransferCounts"));
        return true;
    case TASK_LOAD_TASK_PAGE:
        to.taskList.showTaskPage(as("showTaskPage"));
        return true;
    case TASK_RELOAD_TASK_PAGE:
        to.taskList.syncTaskPage(as("syncTaskPage"));
        return true;
    case TASK_FILE_TASKS_ADDED:
        to.taskList.insertTaskRows(as("insertTaskRows"));
        return true;
    case TASK_FETCH_TASK_ROWS:
        to.taskList.appendTaskRows(as("appendTaskRows"));
        return true;
    case TASK_DELETE_FILE_TASKS:
        to.taskList.removeTaskRows(as("removeTaskRows"));
        return true;
    case TASK_PAUSE_FILE_TASKS:
        to.taskList.applyPauseResult(as("applyPauseResult"));
        return true;
    case TASK_PAUSE_ALL:
        to.taskList.finishPauseAll(as("finishPauseAll"));
        return true;
    case TASK_REMOVE_ALL:
        to.taskList.finishRemoveAll(as("finishRemoveAll"));
        return true;
    case TASK_BACKUP_SCAN:
        to.taskList.markBackupScanning(as("markBackupScanning"));
        return true;
    case TASK_BACKUP_SCAN_DONE:
        to.taskList.markBackupScanDone(as("markBackupScanDone"));
        return true;
    case TASK_UPDATE_BACKUP_TOTAL_INFO:
        to.taskList.showBackupTotals(as("showBackupTotals"));
        return true;
    case TASK_LOCATE_TASK:
        to.taskList.showLocateText(as("showLocateText"));
        return true;
    case TASK_FILE_TASK_DEFERRED:
        to.taskList.showUploadDeferred(as("showUploadDeferred"));
        return true;
    case TASK_AUTO_REUPLOAD:
        // One operation takes two payload shapes here (a device id as value, or a DeviceQueueJob),
        // so the operation itself must tell which it was handed.
        to.taskList.showReuploadReset(as("showReuploadReset"));
        return true;
    case TASK_DELETE_BACKUP_TASKS:
        // The transfer lists drop the task's rows, then the backup tasks
        // window its card.
        to.taskList.removeBackupTaskRows(as("removeBackupTaskRows"));
        to.backup.removeBackupTaskCards(as("removeBackupTaskCards"));
        return true;

    // ----- backup windows -----
    case TASK_GET_BACKUP_TASK:
        to.backup.showBackupTasks(as("showBackupTasks"));
        return true;
    case TASK_BACKUP_DESTINATION:
        to.backup.showBackupDestination(as("showBackupDestination"));
        return true;
    case TASK_BACKUP_TASK_CREATED:
        to.backup.addBackupTaskCard(as("addBackupTaskCard"));
        return true;
    case TASK_LIST_PICKER_CHILDREN:
        to.backup.showPickerChildren(as("showPickerChildren"));
        return true;

    // ----- save window -----
    case TASK_LIST_TREE_CHILDREN:
        to.save.addSaveTreeChildren(as("addSaveTreeChildren"));
        return true;
    case TASK_TREE_NODE_FAILED:
        to.save.handleTreeNodeFailure(as("handleTreeNodeFailure"));
        return true;

    // ----- details, device windows, player, upgrade -----
    case TASK_GET_DETAILS:
        to.detail.showDetails(as("showDetails"));
        return true;
    case TASK_GET_DEVICE_INFO:
        to.device.showDeviceInfo(as("showDeviceInfo"));
        return true;
    case TASK_GET_REMOTE_DESKTOP_ADDRESS:
        to.device.showRemoteAddress(as("showRemoteAddress"));
        return true;
    case TASK_PREPARE_MEDIA:
        // The media type arrives as a bare value, not as a record.
        to.player.playMedia(as("playMedia"));
        return true;
    case TASK_PLAYER_IDLE_TIMER:
        to.player.hidePlayerBars(as("hidePlayerBars"));
        return true;
    case TASK_NEW_VERSION_RESULT:
        to.upgrade.showUpgradeCheckResult(as("showUpgradeCheckResult"));
        return true;
    // The installer is started by the operation itself, which also ends the program, so nothing
    // may be routed after it in this case.
    case TASK_INSTALLER_DOWNLOADED:
        to.upgrade.runDownloadedInstaller(as("runDownloadedInstaller"));
        return true;
    case TASK_INSTALLER_DOWNLOAD_FAILED:
        to.upgrade.showInstallerDownloadFailed(as("showInstallerDownloadFailed"));
        return true;

    // ----- shared routines -----
    case TASK_BROWSE_NORMAL_NAS_FILE:
        to.routines.openCachedFile(as("openCachedFile"));
        return true;
    case TASK_PASTE_CHECK:
        to.routines.finishPasteCheck(as("finishPasteCheck"));
        return true;

    // This returns before any as() call, so the observer is never told about an id without a case.
    default:
        return false;
    }
}

// A payload that holds no ToastJob shows nothing. The job's four fields are handed to WeakHintUI
// as separate arguments.
void ProcessUIHelper::showToast(TaskPayload& payload)
{
    if (const ToastJob* job = payload.as<ToastJob>())
        WeakHintUI::applyToast(job->which, job->visible, job->text, job->error);
}
