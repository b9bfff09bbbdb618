/*
 * Keeps one process-wide table of window hooks behind a mutex. SetUiHooks replaces the whole table
 * and GetUiHooks returns a copy, so callers call through their copy outside the lock. When a slot
 * is empty, the toast, message and refresh helpers post engine jobs or log instead.
 */
#include "helper/ProcessHelper/TransferRoutes.h"
#include "helper/ProcessHelper/FileServiceRoutes.h"
#include "helper/ProcessHelper/UiHooks.h"

#include <mutex>

#include "helper/tasks/DebugOutput.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/tasks/TaskIds.h"

namespace {
// Function-local statics are built on first use, so the lock and the table exist even when hooks
// are read before any start-up code has filled them.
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

void RefreshTransferCounts(const std::string& deviceId) {
    ProcessHelper& ph = ProcessHelper::getInstance();
    int queueId = ph.registerTaskQueue(deviceId + QueueSuffix::REFRESH_ENTRY, TASK_REFRESH_ENTRY);
    ph.post(kRefreshEntry, queueId, new DeviceQueueJob{queueId, deviceId}, LINK_GROUP_NONE);
}

void UiWeakHintShow(int which, const std::wstring& text, bool error) {
    // The slot comes from a copy taken under the lock, so the recorder runs without the lock held
    // and a concurrent SetUiHooks cannot swap it mid-call.
    if (auto record = GetUiHooks().weakHintShow) {
        record(which, text, error);
        return;
    }
    ProcessHelper& ph = ProcessHelper::getInstance();
    int queueId = ph.registerTaskQueue(std::to_string(which) + QueueSuffix::WEAKHINT, TASK_WEAKHINT);
    ph.post(kWeakHint, queueId, new ToastJob{queueId, which, text, 1, error}, LINK_GROUP_NONE);
}

void UiMessageBox(const std::wstring& text, const std::wstring& caption) {
    UiHooks h = GetUiHooks();
    if (h.messageBox)
        h.messageBox(text, caption);
    else
        DebugOutput("message box without a window\n");
}
