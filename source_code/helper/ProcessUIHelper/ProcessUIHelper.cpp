#include "helper/ProcessUIHelper/ProcessUIHelper.h"

#include "helper/tasks/TaskIds.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "helper/ProcessUIHelper/EngineToasts.h"
#include "helper/ProcessUIHelper/ResultRoutes.h"
#include "platform/ui/UIWin32.h"
#include "helper/WindowLinks/WindowHosts.h"
#include "ui/common/CommonMessageBox.h"

#include <QCoreApplication>
#include <QMetaObject>


namespace {

// A message of a worker (UiMessageBox): shown by the UI thread, over the
// window the user is in.
void messageBoxOnUiThread(const std::wstring& text, const std::wstring& caption)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [text, caption] { CommonMessageBox::show(ProcessUIHelper::messageOwner(), text, caption); },
        Qt::QueuedConnection);
}
}  // namespace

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
    UiHooks hooks = GetUiHooks();
    hooks.deliverResult = &DeliverResultToUi;
    if (!hooks.messageBox) hooks.messageBox = &messageBoxOnUiThread;
    SetUiHooks(hooks);
    InstallEngineToasts();
    return true;
}

void ProcessUIHelper::destroyResultWindow()
{
    UiHooks hooks = GetUiHooks();
    if (hooks.deliverResult == &DeliverResultToUi) {
        hooks.deliverResult = nullptr;
        SetUiHooks(hooks);
    }
    HWND hwnd = m_resultWindow.exchange(nullptr);
    if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
}

const ResultFamilies* ProcessUIHelper::setResultFamilies(const ResultFamilies* families)
{
    const ResultFamilies* before = m_families;
    m_families = families;
    return before;
}

void ProcessUIHelper::dispatch(int taskId, TaskPayload& payload)
{
    // No families (the shell is not made yet, or gone): no window is there
    // to take it, and the sender frees it.
    const ResultFamilies* families = m_families;
    if (!families) return;
    // An id no family follows is not ours: its payload is left to its sender.
    if (!RouteResult(*families, taskId, payload)) return;
    // Whatever the families left is freed here, also when none took it.
    payload.reset();
}

LRESULT ProcessUIHelper::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM lParam, BOOL&)
{
    // The handled flag is left alone: the library's own handlers ignore
    // these numbers.
    if (uMsg >= static_cast<UINT>(FIRST_FIXED_TASK_ID) && uMsg <= static_cast<UINT>(LAST_FIXED_TASK_ID) && lParam)
        dispatch(static_cast<int>(uMsg), *reinterpret_cast<TaskPayload*>(lParam));
    return 0;
}

void DeliverResultToUi(int taskId, TaskPayload& payload)
{
    HWND hwnd = ProcessUIHelper::getInstance().resultWindow();
    // No window (before start-up or after shut-down): the caller destroys the
    // payload when its slot goes.
    if (!hwnd) return;
    SendMessageW(hwnd, static_cast<UINT>(taskId), 0, reinterpret_cast<LPARAM>(&payload));
}
