/*
 * Keeps one process-wide table of engine hooks behind a mutex and passes each store call through
 * it. SetStoreHooks replaces the whole table under the lock. GetStoreHooks returns a copy, so each
 * forwarding function reads the table once and then calls the hook with the lock already released.
 * A hook left null turns the call into nothing, or into an empty mobile.
 */
#include "store/StoreServices.h"

#include <mutex>

namespace {
std::mutex& hooksLock()
{
    // Function-local statics are built on first use, so the lock and table exist even when hooks
    // are set during static initialization.
    static std::mutex m;
    return m;
}
// Guarded by hooksLock().
StoreHooks& hooksTable()
{
    static StoreHooks h;
    return h;
}
} // namespace

void SetStoreHooks(const StoreHooks& hooks)
{
    std::lock_guard<std::mutex> g(hooksLock());
    hooksTable() = hooks;
}

StoreHooks GetStoreHooks()
{
    std::lock_guard<std::mutex> g(hooksLock());
    return hooksTable();
}

namespace store {

std::string loginMobile()
{
    StoreHooks h = GetStoreHooks();
    // A missing hook gives "", the same as nobody signed in.
    return h.loginMobile ? h.loginMobile() : std::string();
}

// Works on a copy: a SetStoreHooks made while the hook runs neither blocks on it nor changes which
// function this call reaches.
#define QM_STORE_POST(slot, ...)        \
    StoreHooks h = GetStoreHooks();     \
    if (h.slot) h.slot(__VA_ARGS__)

void startUploadTasks(const std::string& faccId) { QM_STORE_POST(startUploadTasks, faccId); }
void startUploadFile(const std::string& faccId) { QM_STORE_POST(startUploadFile, faccId); }
void startDownloadFile(const std::string& faccId) { QM_STORE_POST(startDownloadFile, faccId); }
void startBackupCalcFile(const std::string& faccId, int32_t backupId)
{
    QM_STORE_POST(startBackupCalcFile, faccId, backupId);
}
void startBackupUploadFile(const std::string& faccId, int32_t backupId)
{
    QM_STORE_POST(startBackupUploadFile, faccId, backupId);
}
void startUpdateBackupTotalInfo(const std::string& faccId, int32_t backupId)
{
    QM_STORE_POST(startUpdateBackupTotalInfo, faccId, backupId);
}
void postBackupScan(const std::string& faccId, int32_t backupId) { QM_STORE_POST(postBackupScan, faccId, backupId); }
void postBackupTaskCreated(int32_t backupId) { QM_STORE_POST(postBackupTaskCreated, backupId); }
void refreshTransferCounts(const std::string& faccId) { QM_STORE_POST(refreshTransferCounts, faccId); }

#undef QM_STORE_POST

} // namespace store
