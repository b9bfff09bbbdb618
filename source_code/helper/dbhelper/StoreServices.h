// What the store needs of the engine and the windows: the signed-in mobile,
// the wake-ups of the transfer queues and the delivery of results. All of it
// goes through ProcessHelper and the UI seam; nothing here holds a store lock.
#pragma once

#include "helper/tasks/TaskRecords.h"

#include <cstdint>
#include <string>

namespace store {

// "mobile" inside "user" of the login data; "" before a login.
std::string loginMobile();

// Hands a result to the UI and waits until it was handled. Must be called
// without any store lock held.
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

// The transfer-list window: exists, and recounts the device's counters.
void taskWindowGetInstance();
void taskWindowRefreshEntry(const std::string& faccId);

} // namespace store
