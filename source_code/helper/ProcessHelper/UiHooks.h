#pragma once
// The seam between the engine (no Qt) and the windows. Where engine and store
// code would call a window, it calls through this small table of functions.
// The application shell fills it at start-up; tests fill it with recorders.
// Every slot has a default that works without windows.
//
// deliverResult is the dispatcher: it receives every result that a worker
// hands to the UI (message number = task id, the payload as the long
// parameter). It must not return before the result was handled; the worker
// waits for it. The real shell runs the handler on the UI thread (and at once
// when called on the UI thread); a test may record, or pass the result to a
// dispatcher thread of its own and wait. The callee owns the payload: it may
// keep it (move it out) or let it be destroyed, by its own type, on return.

#include <string>

#include "helper/tasks/TaskRecords.h"

struct UiHooks {
    // Dispatcher of results. Null: no dispatcher window yet; the result is
    // destroyed (nothing can receive it).
    void (*deliverResult)(int taskId, TaskPayload& payload) = nullptr;

    // TaskWindow::getInstance: makes sure the transfer-list window exists.
    // Null: nothing to create.
    void (*taskWindowGetInstance)() = nullptr;

    // TaskWindow::refreshEntry: has the device's transfer counters counted
    // again. Null: the engine's own behaviour (register the device's
    // "_refresh_entry" queue and post a DeviceQueueJob there, coalescing).
    void (*taskWindowRefreshEntry)(const std::string& deviceId) = nullptr;

    // WeakHintUI::show on toast `which` (1 main window, 2 transfer list).
    // Null: the engine's own behaviour (post a ToastJob to the "<which>_weakhint"
    // queue, coalescing).
    void (*weakHintShow)(int which, const std::wstring& text, bool error) = nullptr;

    // The client's message box (any thread): the shell shows it on the UI
    // thread over the window the user is in. Null: the text is only logged.
    void (*messageBox)(const std::wstring& text, const std::wstring& caption) = nullptr;

    // ----- device file services (wrappers in FileServiceUi.h) -----
    // DevicesTreeUI::requestChildFolders: reload a tree node's children.
    // Null: post a TreeChildrenRequest {device, node, offset 0, requester 0}
    // first in first out as TASK_LIST_TREE_CHILDREN.
    void (*devicesTreeRequestChildFolders)(const std::string& deviceId, const std::wstring& node) = nullptr;
    // SortMenuUI::getLabelViewSort. Null: the user's stored label-view sort.
    void (*sortMenuGetLabelViewSort)(int& sortType, bool& asc) = nullptr;
    // NavigatorUI::getCurrentLocation. Null: an empty location.
    void (*navigatorGetCurrentLocation)(struct BrowseLocation& out) = nullptr;
    // VideoPlayer::initNetMedia. Null: false (no player window).
    bool (*videoPlayerInitNetMedia)(const std::string& url) = nullptr;
    // ----- end of device file services -----

    // ----- transfer engine -----
    // clearBackupFolderMark (backup windows): removes a backed-up folder's
    // mark. Null: the engine deletes the folder's plain-file "desktop.ini".
    void (*clearBackupFolderMark)(const std::wstring& folder) = nullptr;
    // ----- end of transfer engine -----
};

// Replaces the whole table (thread-safe; calls in progress finish with the
// table they started with).
void SetUiHooks(const UiHooks& hooks);
// A copy of the current table.
UiHooks GetUiHooks();

// The calls that engine and store code make; each goes through the table or
// falls back to the default described above.
void UiDeliverResult(int taskId, TaskPayload& payload);
void UiTaskWindowGetInstance();
void UiTaskWindowRefreshEntry(const std::string& deviceId);
void UiWeakHintShow(int which, const std::wstring& text, bool error);
void UiMessageBox(const std::wstring& text, const std::wstring& caption);

// The engine's own TaskWindow::refreshEntry (what the default slot does).
void DefaultTaskWindowRefreshEntry(const std::string& deviceId);
