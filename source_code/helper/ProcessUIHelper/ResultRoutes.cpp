#include "helper/ProcessUIHelper/ResultRoutes.h"

#include "helper/tasks/TaskIds.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "backup/BackupServices.h"
#include "task/TaskResults.h"

// Every result a worker hands to the UI, with the handler that shows it. A
// row without a handler names a window that is not part of the program yet:
// its result is freed unseen. Ids of queues whose results come under other
// ids, and work without a result, have no row.
std::span<const ResultRoute> resultRoutes()
{
    static const ResultRoute routes[] = {
        {TASK_REFRESH_DEVICE_LIST, "showHomeDevices", &ProcessUIHelper::showHomeDevices},
        {TASK_LOGIN_FAILED, "showLoginError", &ProcessUIHelper::showLoginError},
        {TASK_LOGIN_SUCCEEDED, "finishLogin", &ProcessUIHelper::finishLogin},
        {TASK_DEVICE_CONNECTING, "inline", nullptr},
        {TASK_DEVICE_OFFLINE, "showDeviceOffline", &ProcessUIHelper::showDeviceOffline},
        {TASK_DEVICE_CONNECT_TIMEOUT, "showDeviceTimeout", &ProcessUIHelper::showDeviceTimeout},
        {TASK_DEVICE_CONNECTED, "showDeviceConnected", &ProcessUIHelper::showDeviceConnected},
        {TASK_DEVICE_STORAGE_INFO, "showDeviceStorage", &ProcessUIHelper::showDeviceStorage},
        {TASK_DEVICE_CONNECT_ERROR, "showDeviceError", &ProcessUIHelper::showDeviceError},
        {TASK_LIST_LABELS, "showLabelPage", &ProcessUIHelper::showLabelPage},
        {TASK_LIST_LABEL_FILES, "showLabelFilePage", &ProcessUIHelper::showLabelFilePage},
        {TASK_LIST_FOLDERS, "showFolderPage", &ProcessUIHelper::showFolderPage},
        {TASK_LIST_FOLDER_FILES, "showFolderFilePage", &ProcessUIHelper::showFolderFilePage},
        {TASK_LIST_TREE_CHILDREN, "addSaveTreeChildren", &ProcessUIHelper::addSaveTreeChildren},
        {TASK_TRANSFER_TO_DEVICE, "refreshAfterTransfer", &ProcessUIHelper::refreshAfterTransfer},
        {TASK_NEW_FOLDER, "refreshAfterNewFolder", &ProcessUIHelper::refreshAfterNewFolder},
        {TASK_NAVIGATE, "pushNavigatorLocation", &ProcessUIHelper::pushNavigatorLocation},
        {TASK_PATH_INFO_RESULT, "showNavigatorNodes", &ProcessUIHelper::showNavigatorNodes},
        {TASK_REFRESH_ENTRY, "showTransferCounts", &TaskResults::showTransferCounts},
        {TASK_LOAD_TASK_PAGE, "showTaskPage", &TaskResults::showTaskPage},
        {TASK_DELETE_FILE_TASKS, "removeTaskRows", &TaskResults::removeTaskRows},
        {TASK_UPDATE_FILE_TASK, "updateFileTask", &ProcessUIHelper::applyFileTaskUpdate},
        {TASK_FILE_TASKS_ADDED, "insertTaskRows", &TaskResults::insertTaskRows},
        {TASK_FETCH_TASK_ROWS, "appendTaskRows", &TaskResults::appendTaskRows},
        {TASK_RELOAD_TASK_PAGE, "syncTaskPage", &TaskResults::syncTaskPage},
        {TASK_PAUSE_FILE_TASKS, "applyPauseResult", &TaskResults::applyPauseResult},
        {TASK_PAUSE_ALL, "finishPauseAll", &TaskResults::finishPauseAll},
        {TASK_REMOVE_ALL, "finishRemoveAll", &TaskResults::finishRemoveAll},
        {TASK_RUNNING_TASK_COUNT, "showRunningTaskCount", &ProcessUIHelper::showRunningTaskCount},
        {TASK_REMOVE_FILE, "removeBrowseItems", &ProcessUIHelper::removeBrowseItems},
        {TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, "updateNasFileThumbnail", &ProcessUIHelper::updateNasFileThumbnail},
        {TASK_WEAKHINT, "showToast", &ProcessUIHelper::showToast},
        {TASK_NAS_FILE_OR_LABEL_OPERATION, "refreshAfterCopyMove", &ProcessUIHelper::refreshAfterCopyMove},
        {TASK_PASTE_CHECK, "finishPasteCheck", &ProcessUIHelper::finishPasteCheck},
        {TASK_PREPARE_MEDIA, "playMedia", &ProcessUIHelper::playMedia},
        {TASK_PLAYER_IDLE_TIMER, "hidePlayerBars", &ProcessUIHelper::hidePlayerBars},
        {TASK_RENAME_NAS_FILE_OR_LABEL, "applyRenameResult", &ProcessUIHelper::applyRenameResult},
        {TASK_BROWSE_NORMAL_NAS_FILE, "openCachedFile", &ProcessUIHelper::openCachedFile},
        {TASK_GET_DETAILS, "showDetails", &ProcessUIHelper::showDetails},
        {TASK_LIST_FAILED, "showLoadFailure", &ProcessUIHelper::showLoadFailure},
        {TASK_TREE_NODE_FAILED, "handleTreeNodeFailure", &ProcessUIHelper::handleTreeNodeFailure},
        {TASK_USER_INFO, "showUserProfile", &ProcessUIHelper::showUserProfile},
        {TASK_LIST_PICKER_CHILDREN, "showPickerChildren", &BackupResults::showPickerChildren},
        {TASK_BACKUP_SCAN_DONE, "markBackupScanDone", &TaskResults::markBackupScanDone},
        {TASK_DELETE_BACKUP_TASKS, "removeBackupTasks", &BackupResults::removeBackupTasks},
        {TASK_LOCATE_TASK, "showLocateText", &TaskResults::showLocateText},
        {TASK_BACKUP_SCAN, "markBackupScanning", &TaskResults::markBackupScanning},
        {TASK_UPDATE_BACKUP_TOTAL_INFO, "showBackupTotals", &TaskResults::showBackupTotals},
        {TASK_GET_BACKUP_TASK, "showBackupTasks", &BackupResults::showBackupTasks},
        {TASK_BACKUP_DESTINATION, "showBackupDestination", &BackupResults::showBackupDestination},
        {TASK_BACKUP_TASK_CREATED, "addBackupTaskCard", &BackupResults::addBackupTaskCard},
        {TASK_GET_DEVICE_INFO, "showDeviceInfo", &ProcessUIHelper::showDeviceInfo},
        {TASK_GET_REMOTE_DESKTOP_ADDRESS, "showRemoteAddress", &ProcessUIHelper::showRemoteAddress},
        {TASK_DEVICE_THUMBNAIL, "updateDeviceThumbnail", &ProcessUIHelper::updateDeviceThumbnail},
        {TASK_FILE_TASK_DEFERRED, "showUploadDeferred", &TaskResults::showUploadDeferred},
        {TASK_AUTO_REUPLOAD, "showReuploadReset", &TaskResults::showReuploadReset},
        {TASK_NEW_VERSION_RESULT, "showUpgradeCheckResult", &ProcessUIHelper::showUpgradeCheckResult},
        {TASK_INSTALLER_DOWNLOADED, "runDownloadedInstaller", &ProcessUIHelper::runDownloadedInstaller},
        {TASK_INSTALLER_DOWNLOAD_FAILED, "showInstallerDownloadFailed", &ProcessUIHelper::showInstallerDownloadFailed},
        {TASK_LOGOUT, "logout", &ProcessUIHelper::logout},
        {TASK_SHOW_TRAY_MENU, "showTrayMenu", &ProcessUIHelper::showTrayMenu},
    };
    return routes;
}
