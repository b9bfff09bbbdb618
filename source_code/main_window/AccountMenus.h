// The tray menu and the user menu of the main window, reduced to what the
// shell needs now: show the main window (tray), switch account, quit. The
// rows that open the QR-code, About and settings windows come with those
// windows.
#pragma once

#include "ui/common/CommonMenuUI.h"

class TrayMenuUI : public CommonMenuUI {
public:
    static TrayMenuUI* getInstance();
    // Rows rebuilt, shown at the cursor.
    void popup();
    CommonMenuButton* rowAt(int index);
};

class UserIconMenuUI : public CommonMenuUI {
public:
    static UserIconMenuUI* getInstance();
    // Rows rebuilt, shown under the user badge.
    void popup();
    CommonMenuButton* rowAt(int index);
};

// Row handlers.
void showMainWindowFromTray(void* context);
// Ends the program and asks for a restart into the login window (no
// automatic login at that start).
void switchAccount(void* context);
