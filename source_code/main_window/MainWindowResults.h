// Results the main window takes for the windows it owns (see the .cpp).
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"

class MainWindowResultHandlers final {
public:
    // Routes the sign-in, the device list, the avatar, the running count
    // and the tray menu to this family's handlers.
    void routeResults(ResultRoutes& routes);

    // Successful login: the user row stored, the main window opened.
    void finishLogin();
    // The device list: home page cards, device tree, save window and
    // transfer list groups; the first list after a login asks for a new
    // version.
    void showHomeDevices();
    void showUserProfile();  // the avatar stored by the login worker
    void showRunningTaskCount(std::int64_t& count);
    void showTrayMenu();
};
