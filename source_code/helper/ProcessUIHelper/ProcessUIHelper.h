// ProcessUIHelper: the result dispatcher. Worker threads never touch a
// window: they hand every result to one hidden window owned by this object
// (the message number is the task id, the long parameter points at the
// result's TaskPayload) and wait until the UI thread has handled it. The
// router calls the handlers of that id (one per window that follows it, in
// the order registered) and then frees the payload, so a payload is freed
// exactly once whether a window took it or not.
#pragma once

#include "helper/tasks/TaskRecords.h"
#include <json/value.h>
#include "platform/ui/UIWindow.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

class MainWindowHost;

// One row of the routing table. `handler` null: the window that shows this
// result is not part of the program yet; the result is dropped (freed).
using ResultHandler = void (*)(TaskPayload& payload);
struct ResultRoute {
    int taskId;
    const char* name;
    ResultHandler handler;
};

class ProcessUIHelper : public WindowImplBase {
public:
    static ProcessUIHelper& getInstance();

    // Set by the logout result and by switching account; read once after
    // the message loop.
    std::atomic<std::uint8_t> restartRequested{0};
    // Set by a successful login, consumed by the first device list.
    bool firstDeviceListPending = false;

    // Creates the hidden result window and makes it the engine's receiver
    // of results (UiHooks::deliverResult). The shell's start-up registers
    // the windows' routes and fills their hooks around it. UI thread.
    bool createResultWindow();
    // Detaches the engine from the window and destroys it: results sent
    // afterwards (or still waiting) are dropped by the engine. UI thread.
    void destroyResultWindow();
    HWND resultWindow() const { return m_resultWindow.load(); }
    // The window a message answers: the window the user is in, else the
    // main window when it is shown, else none (the box then sits in the
    // middle of the screen). UI thread.
    static HWND messageOwner();
    // The main window messages fall back to: the window shell's, handed
    // while the shell lives (null: none). UI thread.
    void setMainWindow(MainWindowHost* host) { m_mainWindow = host; }

    // Adds routes to the table: each window family registers its own at
    // start-up (the dispatcher's own rows are always there). A route of an
    // id another family follows too is one more row of that id, run after
    // the rows registered before it; a route of the same id and handler as
    // a row replaces that row, so registering again changes nothing. UI
    // thread, before its results can arrive.
    static void registerRoutes(std::span<const ResultRoute> routes);
    // Observer of every routed result, told once per route it runs (tests,
    // tracing); null: none.
    static void setRouteObserver(void (*observer)(const ResultRoute& route, const TaskPayload& payload));

    // Routes a result on the UI thread and frees it.
    void dispatch(int taskId, TaskPayload& payload);

    // ----- handlers of results that concern no window family (ResultRoutes.cpp) -----
    // Toasts (ToastJob): which 1 main window, 2 transfer list, else nothing.
    static void showToast(TaskPayload& payload);

    LPCTSTR GetWindowClassName() const override { return L"ProcessUIHelper"; }
    CDuiString GetSkinFolder() override { return L"res/"; }
    CDuiString GetSkinFile() override { return L"commonui.xml"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    ProcessUIHelper() = default;
    MainWindowHost* m_mainWindow = nullptr;
    std::atomic<HWND> m_resultWindow{nullptr};
};

// The engine's delivery slot: sends the result to the result window and
// returns once the UI thread has handled it (at once on the UI thread).
void DeliverResultToUi(int taskId, TaskPayload& payload);
