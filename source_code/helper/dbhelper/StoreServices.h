// What the store needs of the engine and the windows: the signed-in mobile,
// the wake-ups of the transfer queues and the delivery of results. The store
// does not link the engine: it calls through a table of functions that the
// engine fills when it is made and again at each start (tests fill it with
// recorders). Nothing here holds a store lock.
#pragma once

#include "helper/tasks/TaskRecords.h"

#include <cstdint>
#include <string>

struct StoreHooks {
    // "mobile" inside "user" of the login data. Null: "" (nobody signed in).
    std::string (*loginMobile)() = nullptr;
    // Hands a result to the UI and waits until it was handled. Null: the
    // result is destroyed (nothing can receive it).
    void (*deliver)(int taskId, TaskPayload payload) = nullptr;
    // Non-blocking posts to the engine's queues. Null: nothing is started.
    void (*startUploadTasks)(const std::string& faccId) = nullptr;
    void (*startUploadFile)(const std::string& faccId) = nullptr;
    void (*startDownloadFile)(const std::string& faccId) = nullptr;
    void (*startBackupCalcFile)(const std::string& faccId, int32_t backupId) = nullptr;
    void (*startBackupUploadFile)(const std::string& faccId, int32_t backupId) = nullptr;
    void (*startUpdateBackupTotalInfo)(const std::string& faccId, int32_t backupId) = nullptr;
    void (*postBackupScan)(const std::string& faccId, int32_t backupId) = nullptr;
    void (*postBackupTaskCreated)(int32_t backupId) = nullptr;
    // The transfer-list window: exists, and recounts the device's counters.
    void (*taskWindowGetInstance)() = nullptr;
    void (*taskWindowRefreshEntry)(const std::string& faccId) = nullptr;
};

// Replaces the whole table (thread-safe; calls in progress finish with the
// table they started with).
void SetStoreHooks(const StoreHooks& hooks);
StoreHooks GetStoreHooks();

namespace store {

// The calls the store makes; each goes through the table.
std::string loginMobile();

// Must be called without any store lock held.
void deliver(int taskId, TaskPayload payload);

// Non-blocking posts (may be made under a lock).
void startUploadTasks(const std::string& faccId);
void startUploadFile(const std::string& faccId);
void startDownloadFile(const std::string& faccId);
void startBackupCalcFile(const std::string& faccId, int32_t backupId);
void startBackupUploadFile(const std::string& faccId, int32_t backupId);
void startUpdateBackupTotalInfo(const std::string& faccId, int32_t backupId);
void postBackupScan(const std::string& faccId, int32_t backupId);
void postBackupTaskCreated(int32_t backupId);

void taskWindowGetInstance();
void taskWindowRefreshEntry(const std::string& faccId);

} // namespace store
