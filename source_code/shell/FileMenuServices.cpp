/*
 * Fills the shared window services with the shell's callbacks: the main window handle, the label
 * and file panes' selections and waiting panels, the navigator's current place, the file and
 * folder menu's confirm node, and a delete that posts a RemoveFileJob to the device's remove
 * queue. The backup window services are installed after these are set.
 */
#include "shell/FileMenuServices.h"

#include "backup/BackupServices.h"
#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/tasks/TaskIds.h"
#include "browse/BrowseFamily.h"
#include "main_window/MainWindow.h"
#include "navigator/NavigatorUI.h"
#include "menu/FileFolderActions.h"
#include "ui/base/WindowServices.h"

namespace {

HWND mainWindow()
{
    MainWindow* main = MainWindow::existingInstance();
    return main ? main->GetHWND() : nullptr;
}

// Each shows the waiting panel of the picked pane.
void showLabelPaneWaiting() { LabelBrowse::picked()->showWaiting(); }
void showFilePaneWaiting() { FileBrowse::picked()->showWaiting(); }

bool currentLocation(UiLocation& out)
{
    const BrowseLocation here = NavigatorUI::getInstance()->getCurrentLocation();
    out.deviceId = here.facc_id;
    out.labelId = here.label_id;
    out.path = here.path;
    // Always succeeds: the navigator's place is copied field by field.
    return true;
}

Json::Value fileFolderMenuNode() { return filemenu_actions::confirmNode(); }

void postRemoveFiles(const RemoveFileRequest& request)
{
    // A request without a device posts nothing.
    if (request.deviceId.empty()) return;
    ProcessHelper& ph = ProcessHelper::getInstance();
    auto* job = new RemoveFileJob;
    // One remove queue per device, named from its id.
    job->queue_id = ph.registerTaskQueue(request.deviceId + QueueSuffix::REMOVE_FILE, TASK_REMOVE_FILE);
    job->facc_id = request.deviceId;
    job->parent = request.parent;
    // Only mode 1 deletes permanently; any other mode does not.
    job->permanent = request.mode == 1;
    job->label_ids = request.labels;
    job->file_ids = request.files;
    const int queue = job->queue_id;
    ph.postTaskFifo(queue, job);
}

}  // namespace

void InstallFileMenuServices()
{
    // Starts from the services already in place, so fields not set here keep their values.
    WindowServices services = GetWindowServices();
    services.mainWindow = &mainWindow;
    services.labelPaneSelection = [] { return BrowseFamily::context().browse.selectedLabels(); };
    services.filePaneSelection = [] { return BrowseFamily::context().browse.selectedFiles(); };
    services.showLabelPaneWaiting = &showLabelPaneWaiting;
    services.showFilePaneWaiting = &showFilePaneWaiting;
    services.currentLocation = &currentLocation;
    services.fileFolderMenuNode = &fileFolderMenuNode;
    services.postRemoveFiles = &postRemoveFiles;
    SetWindowServices(services);

    InstallBackupWindowServices();
}
