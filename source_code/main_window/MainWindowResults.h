// Results the main window takes for the windows it owns (see the .cpp).
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class MainWindowResultHandlers final : public MainWindowResults {
public:
    // Successful login: the user row stored, the main window opened.
    void finishLogin(TaskPayload& payload) override;
    // The device list: home page cards, device tree, save window and
    // transfer list groups; the first list after a login asks for a new
    // version.
    void showHomeDevices(TaskPayload& payload) override;
    void showUserProfile(TaskPayload& payload) override;       // the avatar stored by the login worker
    void showRunningTaskCount(TaskPayload& payload) override;  // int64 record
    void showTrayMenu(TaskPayload& payload) override;          // no payload
};
