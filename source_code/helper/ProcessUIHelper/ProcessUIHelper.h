// ProcessUIHelper: the result dispatcher. Worker threads never touch a
// window: they hand every result to one hidden window owned by this object
// (the message number is the task id, the long parameter points at the
// result's TaskPayload) and wait until the UI thread has handled it. The
// dispatcher routes by a switch written in code (RouteResult,
// ResultRoutes.cpp): each id's case calls the operation of each window
// family that follows it (ResultFamilies.h), in order, on the families the
// shell handed over. Then it frees the payload, so a payload is freed
// exactly once whether a window took it or not. Without families (before
// the shell is made, after it is gone) a result is left to its sender,
// which frees it.
#pragma once

#include "helper/tasks/TaskRecords.h"
#include <json/value.h>
#include "platform/ui/UIWindow.h"

#include <atomic>
#include <cstdint>
#include <string>

class MainWindowHost;
struct ResultFamilies;

// The route a result takes, as the route observer is told it: the id and
// the name of the family operation about to take it ("inline" for a result
// shown where it is made).
struct ResultRoute {
    int taskId;
    const char* name;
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
    // of results (UiHooks::deliverResult). The shell's start-up fills the
    // windows' hooks around it. UI thread.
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

    // The families results are routed to, handed by the shell while it lives
    // (a test may hand its own for a while); null: none, results are left
    // to their senders. Returns the families handed before. UI thread.
    const ResultFamilies* setResultFamilies(const ResultFamilies* families);
    // Observer of every routed result, told once per family operation that
    // takes it, before it runs (tests, tracing); null: none.
    static void setRouteObserver(void (*observer)(const ResultRoute& route, const TaskPayload& payload));

    // Routes a result on the UI thread and frees it.
    void dispatch(int taskId, TaskPayload& payload);

    // ----- results that concern no window family (ResultRoutes.cpp) -----
    // Toasts (ToastJob): which 1 main window, 2 transfer list, else nothing.
    static void showToast(TaskPayload& payload);

    LPCTSTR GetWindowClassName() const override { return L"ProcessUIHelper"; }
    CDuiString GetSkinFolder() override { return L"res/"; }
    CDuiString GetSkinFile() override { return L"commonui.xml"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    ProcessUIHelper() = default;
    MainWindowHost* m_mainWindow = nullptr;
    const ResultFamilies* m_families = nullptr;
    std::atomic<HWND> m_resultWindow{nullptr};
};

// The engine's delivery slot: sends the result to the result window and
// returns once the UI thread has handled it (at once on the UI thread).
void DeliverResultToUi(int taskId, TaskPayload& payload);
