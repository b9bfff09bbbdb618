// Results the main window takes for the windows it owns (see the .cpp).
#pragma once

class TaskPayload;

namespace MainWindowResults {
// Successful login: the user row stored, the main window opened.
void finishLogin(TaskPayload& payload);
// The device list: home page cards, device tree, save window and transfer
// list groups; the first list after a login asks for a new version.
void showHomeDevices(TaskPayload& payload);
void showUserProfile(TaskPayload& payload);       // the avatar stored by the login worker
void showRunningTaskCount(TaskPayload& payload);  // int64 record
void showTrayMenu(TaskPayload& payload);          // no payload
// A transfer row's change for the transfer lists; a finished upload into
// the place shown also lists that place again.
void applyFileTaskUpdate(TaskPayload& payload);   // FileTaskUpdate
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace MainWindowResults
