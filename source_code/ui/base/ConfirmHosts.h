// What the confirm box (StrongHintUI) asks of the window that opens it: the
// backup tasks window for a task's delete or rescan, the browse views for a
// delete of device items. The opener hands its host to the box with the
// request; the box keeps it while it is open.
#pragma once

#include "platform/ui/UIDefs.h"

#include <json/value.h>

#include <string>
#include <vector>

// A place on a device, as far as the widgets need it.
struct UiLocation {
    std::string deviceId;   // empty = home
    std::string labelId;    // hardware devices ("0" = root)
    std::wstring path;      // PC-hosted devices ("" = root)
};

// A delete of device items (the payload the device's "_remove_file" queue
// works on).
struct RemoveFileRequest {
    std::string deviceId;
    int mode = 0;                    // 0 delete from this location, 1 delete completely
    std::wstring parent;             // label id (hardware) or path (PC-hosted)
    std::vector<std::wstring> files;
    std::vector<std::wstring> labels;
};

// The backup tasks window, for the box that deletes or rescans one task.
class BackupTaskConfirmHost {
public:
    // The window the box is modal over (null when there is none).
    virtual HWND confirmOwner() = 0;
    // The device a backup task belongs to ("" when unknown).
    virtual std::string backupTaskDevice(int taskId) = 0;
    // Posts the task's delete / its full rescan.
    virtual void deleteBackupTask(const std::string& deviceId, int taskId) = 0;
    virtual void rescanBackupTask(const std::string& deviceId, int taskId) = 0;

protected:
    ~BackupTaskConfirmHost() = default;
};

// The browse views, for the box that deletes their selected items or the
// item a menu was opened on.
class DeleteConfirmHost {
public:
    // The window the box is modal over (null when there is none).
    virtual HWND confirmOwner() = 0;
    // The selected items, a JSON array (empty when nothing is selected), of
    // the view that lists the place's labels or folders (the root view at
    // a device's root, else the folder/label pane) and of the file pane
    // (nothing at a root).
    virtual Json::Value selectedLabels() = 0;
    virtual Json::Value selectedFiles() = 0;
    // The place the views show.
    virtual UiLocation shownPlace() = 0;
    // The folder/label pane / the file pane hides its items and waits.
    virtual void showLabelPaneWaiting() = 0;
    virtual void showFilePaneWaiting() = 0;
    // Posts the delete to the device's delete queue.
    virtual void removeFiles(const RemoveFileRequest& request) = 0;

protected:
    ~DeleteConfirmHost() = default;
};
