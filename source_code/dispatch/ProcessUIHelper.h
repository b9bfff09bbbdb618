// ProcessUIHelper: the result dispatcher, the receiver of the process's
// result sink (ResultHandOff) while its window lives. Worker threads never
// touch a window: they hand every result to one hidden window owned by this
// object (the message number is the result kind's id, the long parameter
// points at the result's TaskPayload) and wait until the UI thread has
// handled it. On the UI thread the dispatcher hands it to the handlers the
// window families routed to its kind (ResultRoutes.h), in order, and frees
// the payload, so a payload is freed exactly once whether a window took it
// or not. Without routes (before the shell is made, after it is gone) a
// result is left to its sender, which frees it.
#pragma once

#include "dispatch/ResultRoutes.h"
#include "results/ResultKind.h"
#include "results/TaskRecords.h"
#include <json/value.h>
#include "platform/ui/UIWindow.h"

#include <atomic>
#include <cstdint>
#include <string>

class MainWindowHost;
struct ToastJob;
struct EngineToast;

class ProcessUIHelper : public WindowImplBase, public ResultSink {
public:
    static ProcessUIHelper& getInstance();

    // Set by the logout result and by switching account; read once after
    // the message loop.
    std::atomic<std::uint8_t> restartRequested{0};
    // Set by a successful login, consumed by the first device list.
    bool firstDeviceListPending = false;

    // Creates the hidden result window and attaches this dispatcher to the
    // process's result sink (ResultHandOff). UI thread.
    bool createResultWindow();
    // Detaches the dispatcher from the result sink and destroys the window:
    // results sent afterwards (or still waiting) are dropped. UI thread.
    void destroyResultWindow();
    HWND resultWindow() const { return m_resultWindow.load(); }
    // The window a message answers: the window the user is in, else the
    // main window when it is shown, else none (the box then sits in the
    // middle of the screen). UI thread.
    static HWND messageOwner();
    // The main window messages fall back to: the window shell's, handed
    // while the shell lives (null: none). UI thread.
    void setMainWindow(MainWindowHost* host) { m_mainWindow = host; }

    // The routes results take, handed by the shell while it lives (a test
    // may hand its own for a while); null: none, results are left to their
    // senders. Returns the routes handed before. UI thread.
    const ResultRoutes* setResultRoutes(const ResultRoutes* routes);
    // Observer of every routed result, told once per handler that takes it,
    // before it runs (tests, tracing); null: none.
    static void setRouteObserver(ResultRouteObserver observer);

    // The result sink's delivery: sends the result to the result window and
    // returns once the UI thread has handled it (at once on the UI thread).
    void deliver(int kindId, TaskPayload& payload) override;
    // Routes a result on the UI thread and frees it.
    void dispatch(int taskId, TaskPayload& payload);

    // ----- results that concern no window family -----
    // A toast bar's show or hide: which 1 main window, 2 transfer list, else
    // nothing (routed by the shell to kToast).
    void showToast(ToastJob& job);
    // A toast the engine's work raised: shown on the main window's bar as
    // the windows' own toasts are (routed by the shell to kEngineToast).
    void showEngineToast(EngineToast& toast);

    LPCTSTR GetWindowClassName() const override { return L"ProcessUIHelper"; }
    CDuiString GetSkinFolder() override { return L"res/"; }
    CDuiString GetSkinFile() override { return L"commonui.xml"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    ProcessUIHelper() = default;
    MainWindowHost* m_mainWindow = nullptr;
    const ResultRoutes* m_routes = nullptr;
    std::atomic<HWND> m_resultWindow{nullptr};
};

