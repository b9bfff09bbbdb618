// The seam between the widget set and the windows built on it later (main
// window, browse panes, navigator, menus, backup windows) and the jobs the
// widgets post. The shell fills the table at start-up; tests fill it with
// recorders. Every slot may be null: the caller then does nothing (or, for
// the queries, sees "nothing there").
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

struct WindowServices {
    // Windows that own dialogs (null when not created).
    HWND (*mainWindow)() = nullptr;
    HWND (*backupTasksWindow)() = nullptr;

    // Browse panes and navigator.
    Json::Value (*labelPaneSelection)() = nullptr;   // array of item JSON
    Json::Value (*filePaneSelection)() = nullptr;    // array of item JSON
    void (*showLabelPaneWaiting)() = nullptr;        // hide all panels, show waiting
    void (*showFilePaneWaiting)() = nullptr;
    bool (*currentLocation)(UiLocation& out) = nullptr;

    // The node the file/folder menu was opened on (null JSON when none).
    Json::Value (*fileFolderMenuNode)() = nullptr;

    // Jobs of the confirm box.
    void (*postDeleteBackupTask)(const std::string& deviceId, int taskId) = nullptr;
    void (*postRebackup)(const std::string& deviceId, int taskId) = nullptr;
    void (*postRemoveFiles)(const RemoveFileRequest& request) = nullptr;
    // The device a backup task belongs to ("" when unknown).
    std::string (*backupTaskDevice)(int taskId) = nullptr;
};

// Replaces the table (UI thread).
void SetWindowServices(const WindowServices& services);
// The current table.
const WindowServices& GetWindowServices();
