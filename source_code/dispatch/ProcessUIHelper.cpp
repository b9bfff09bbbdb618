#include "dispatch/ProcessUIHelper.h"

#include "results/TaskIds.h"
#include "platform/ui/UIWin32.h"
#include "window_links/WindowHosts.h"
#include "ui/common/WeakHintUI.h"


HWND ProcessUIHelper::messageOwner()
{
    HWND active = GetForegroundWindow();
    if (active && IsWindow(active) && IsWindowVisible(active) && active != getInstance().resultWindow())
        return active;
    MainWindowHost* host = getInstance().m_mainWindow;
    HWND main = host ? host->handle() : nullptr;
    return main && IsWindow(main) && IsWindowVisible(main) ? main : nullptr;
}

ProcessUIHelper& ProcessUIHelper::getInstance()
{
    // Never destroyed: a worker that outlives main (a test program, a
    // shut-down that could not stop every worker) still finds it.
    static ProcessUIHelper* instance = new ProcessUIHelper();
    return *instance;
}

bool ProcessUIHelper::createResultWindow()
{
    if (m_resultWindow.load() && IsWindow(m_resultWindow.load())) return true;
    // A pop-up tool window of no size that is never shown: it only receives
    // the results.
    HWND hwnd = Create(nullptr, L"", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, 0, 0, 0, 0);
    if (!hwnd) return false;
    m_resultWindow.store(hwnd);
    ResultHandOff::process().attach(this);
    return true;
}

void ProcessUIHelper::destroyResultWindow()
{
    if (ResultHandOff::process().receiver() == this) ResultHandOff::process().attach(nullptr);
    HWND hwnd = m_resultWindow.exchange(nullptr);
    if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
}

namespace {
std::atomic<ResultRouteObserver> g_observer{nullptr};
}  // namespace

void ProcessUIHelper::setRouteObserver(ResultRouteObserver observer) { g_observer.store(observer); }

const ResultRoutes* ProcessUIHelper::setResultRoutes(const ResultRoutes* routes)
{
    const ResultRoutes* before = m_routes;
    m_routes = routes;
    return before;
}

void ProcessUIHelper::dispatch(int taskId, TaskPayload& payload)
{
    // No routes (the shell is not made yet, or gone): no window is there
    // to take it, and the sender frees it.
    const ResultRoutes* routes = m_routes;
    if (!routes) return;
    // An id no handler follows is not ours: its payload is left to its sender.
    if (!routes->dispatch(taskId, payload, g_observer.load())) return;
    // Whatever the handlers left is freed here, also when none took it.
    payload.reset();
}

void ProcessUIHelper::showToast(ToastJob& job)
{
    WeakHintUI::applyToast(job.which, job.visible, job.text, job.error);
}

void ProcessUIHelper::showEngineToast(EngineToast& toast) { WeakHintUI::showOn(1, toast.text, toast.error); }

LRESULT ProcessUIHelper::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM lParam, BOOL&)
{
    // The handled flag is left alone: the library's own handlers ignore
    // these numbers.
    if (uMsg >= static_cast<UINT>(FIRST_FIXED_TASK_ID) && uMsg <= static_cast<UINT>(LAST_FIXED_TASK_ID) && lParam)
        dispatch(static_cast<int>(uMsg), *reinterpret_cast<TaskPayload*>(lParam));
    return 0;
}

void ProcessUIHelper::deliver(int taskId, TaskPayload& payload)
{
    HWND hwnd = resultWindow();
    // No window (before start-up or after shut-down): the caller destroys the
    // payload when its slot goes.
    if (!hwnd) return;
    SendMessageW(hwnd, static_cast<UINT>(taskId), 0, reinterpret_cast<LPARAM>(&payload));
}
