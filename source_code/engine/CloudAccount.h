#pragma once
// The cloud account's jobs: signing in (TASK_LOGIN), the account's device
// list asked for by the windows (TASK_REFRESH_DEVICE_LIST, which also learns
// of a forced logout) and its periodic poll (TASK_POLL_DEVICE_LIST). The
// account state they store stays in ProcessHelper (storeLoginData,
// storeFriendList).

#include "engine/JobKind.h"
#include "results/TaskRecords.h"

class CloudAccount : public JobKind {
public:
    using JobKind::JobKind;
    void loginMain(LoginRequest& request);
    void refreshFriendListsMain(int taskId);
    void pollDeviceListMain();
};
