// What the store needs of the engine: the signed-in mobile and the wake-ups
// of the transfer queues. The store does not link the engine: it calls
// through a table of functions that the engine fills when it is made and
// again at each start (tests fill it with recorders). Its results go to the
// result sink it was made with (store::deliver). Nothing here holds a store
// lock.
#pragma once

#include "results/ResultKind.h"
#include "results/TaskRecords.h"

#include <cstdint>
#include <string>

struct StoreHooks {
    // "mobile" inside "user" of the login data. Null: "" (nobody signed in).
    std::string (*loginMobile)() = nullptr;
    // Non-blocking posts to the engine's queues. Null: nothing is started.
    void (*startUploadTasks)(const std::string& faccId) = nullptr;
    void (*startUploadFile)(const std::string& faccId) = nullptr;
    void (*startDownloadFile)(const std::string& faccId) = nullptr;
    void (*startBackupCalcFile)(const std::string& faccId, int32_t backupId) = nullptr;
    void (*startBackupUploadFile)(const std::string& faccId, int32_t backupId) = nullptr;
    void (*startUpdateBackupTotalInfo)(const std::string& faccId, int32_t backupId) = nullptr;
    void (*postBackupScan)(const std::string& faccId, int32_t backupId) = nullptr;
    void (*postBackupTaskCreated)(int32_t backupId) = nullptr;
    // Has the device's transfer counters counted again. Null: nothing.
    void (*refreshTransferCounts)(const std::string& faccId) = nullptr;
};

// Replaces the whole table (thread-safe; calls in progress finish with the
// table they started with).
void SetStoreHooks(const StoreHooks& hooks);
StoreHooks GetStoreHooks();

namespace store {

// The calls the store makes; each goes through the table.
std::string loginMobile();

// Hands a result of `kind` to `results` (the store's sink) and waits until
// it was handled. Must be called without any store lock held.
template <int Id, class R>
void deliver(ResultSink& results, const ResultKind<Id, R>& kind, std::unique_ptr<R> record)
{
    TaskPayload payload = ResultPayload(kind, std::move(record));
    results.deliver(Id, payload);
}

// Non-blocking posts (may be made under a lock).
void startUploadTasks(const std::string& faccId);
void startUploadFile(const std::string& faccId);
void startDownloadFile(const std::string& faccId);
void startBackupCalcFile(const std::string& faccId, int32_t backupId);
void startBackupUploadFile(const std::string& faccId, int32_t backupId);
void startUpdateBackupTotalInfo(const std::string& faccId, int32_t backupId);
void postBackupScan(const std::string& faccId, int32_t backupId);
void postBackupTaskCreated(int32_t backupId);

void refreshTransferCounts(const std::string& faccId);

} // namespace store
