#pragma once
// The cloud account's jobs: signing in (TASK_LOGIN), the account's device
// list asked for by the windows (TASK_REFRESH_DEVICE_LIST, which also learns
// of a forced logout) and its periodic poll (TASK_POLL_DEVICE_LIST). The
// account state they store stays in ProcessHelper (storeLoginData,
// storeFriendList).

#include "helper/tasks/TaskRecords.h"

class ProcessHelper;

class CloudAccount {
public:
    explicit CloudAccount(ProcessHelper& ph) : ph_(ph) {}
    void loginMain(LoginRequest& request);
    void refreshFriendListsMain(int taskId);
    void pollDeviceListMain();

private:
    ProcessHelper& ph_;
};
