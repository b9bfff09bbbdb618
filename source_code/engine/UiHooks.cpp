/*
 * Keeps one process-wide UiHooks table behind a single mutex. Set replaces the table and get
 * copies it, both under that mutex, so UiMessageBox calls a hook from its own copy without holding
 * the lock. It also routes transfer-count refreshes and toasts to ProcessHelper, sending a toast
 * directly or posting it to a queue.
 */
#include "engine/TransferRoutes.h"
#include "engine/FileServiceRoutes.h"
#include "engine/UiHooks.h"
#include "engine/ResultKinds.h"

#include <mutex>

#include "results/DebugOutput.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"

namespace {
std::mutex& hooksLock() {
    static std::mutex m;
    return m;
}
UiHooks& hooksTable() {
    static UiHooks h;
    return h;
}
}  // namespace

void SetUiHooks(const UiHooks& hooks) {
    std::lock_guard<std::mutex> g(hooksLock());
    hooksTable() = hooks;
}

UiHooks GetUiHooks() {
    std::lock_guard<std::mutex> g(hooksLock());
    return hooksTable();
}

void RefreshTransferCounts(const std::string& deviceId) { ProcessHelper::getInstance().postRefreshEntry(deviceId); }

void ProcessHelper::raiseToast(const std::wstring& text, bool error) {
    send(kEngineToast, new EngineToast{text, error});
}

int ProcessHelper::postToast(int which, const std::wstring& text, bool error) {
    // There is one queue per `which`, named by its number plus the weak-hint suffix. The queue id
    // is returned to the caller and also stored in the job.
    const int queueId = registerTaskQueue(std::to_string(which) + QueueSuffix::WEAKHINT, TASK_WEAKHINT);
    post(kWeakHint, queueId, new ToastJob{queueId, which, text, 1, error}, LINK_GROUP_NONE);
    return queueId;
}

void UiMessageBox(const std::wstring& text, const std::wstring& caption) {
    UiHooks h = GetUiHooks();
    if (h.messageBox)
        h.messageBox(text, caption);
    else
        DebugOutput("message box without a window\n");
}
