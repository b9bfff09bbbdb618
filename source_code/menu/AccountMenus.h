// The tray menu (show the main window, switch account, quit), the user menu
// under the user badge (the app's QR code, About, switch account, settings,
// quit) and the navigator's menu of the breadcrumb nodes that did not fit.
//
// The menus sit below the shell's windows that open them: what they reach in
// the shell (the main window, the badge's place, quitting, the dispatcher's
// restart flag) goes through AccountMenuHooks, which the shell fills when
// its result window is made.
#pragma once

#include "helper/WindowLinks/WindowLinks.h"
#include "platform/ui/UIDefs.h"
#include "platform/ui/UITray.h"
#include "ui/common/CommonMenuUI.h"

#include <string>
#include <vector>

struct AccountMenuHooks {
    // Shows the main window (maximised when it was) and brings it to the front.
    void (*showMainWindow)() = nullptr;
    // Screen point of the user control's top-left: the main window's screen
    // left and top plus the control's place in it. False while there is no
    // main window.
    bool (*userControlOrigin)(POINT* origin) = nullptr;
    // Tunnel clean-up, then the quit message.
    void (*quitApplication)() = nullptr;
    // Sets the dispatcher's restart flag.
    void (*setRestartRequested)() = nullptr;
};

const AccountMenuHooks& GetAccountMenuHooks();
void SetAccountMenuHooks(const AccountMenuHooks& hooks);

class TrayMenuUI : public CommonMenuUI {
public:
    static TrayMenuUI* getInstance();
    // Rows rebuilt, shown at the cursor.
    void popup();
    // The same rows for a tray host that shows the icon's menu itself
    // (commands 1, 2, 3 in the rows' order), and what choosing one does.
    static std::vector<TrayMenuRow> hostRows();
    // False for a command that is no row.
    static bool runHostRow(UINT command);
    CommonMenuButton* rowAt(int index);

private:
    TrayMenuUI() = default;
};

class UserIconMenuUI : public CommonMenuUI {
public:
    static UserIconMenuUI* getInstance();
    // Rows rebuilt, shown under the user control.
    void popup();
    CommonMenuButton* rowAt(int index);

    // The DPI index taken when the menu was made; it picks the offset below
    // the user control.
    static int dpiIndex;
    // Pixels from the user control's top to the menu's top.
    static int offsetBelowControl(int dpiIndex);

    // Row handlers (context ignored).
    static void onDownloadApp(void* context);
    static void onAbout(void* context);
    static void onSettings(void* context);

private:
    UserIconMenuUI();
};

class NavigatorNodeMenu : public CommonMenuUI {
public:
    static NavigatorNodeMenu* getInstance();
    // Rows rebuilt from the hidden nodes in their order, shown at the
    // cursor; a row's click calls onNodeClick with its node.
    void popup(const std::vector<NavigatorMenuNode>& hiddenNodes, void (*onNodeClick)(void* node));
    void addHiddenNodes(const std::vector<NavigatorMenuNode>& hiddenNodes, void (*onNodeClick)(void* node));
    CommonMenuButton* rowAt(int index);
    int rowCount() const;

private:
    NavigatorNodeMenu();
};

// Row handlers.
void showMainWindowFromTray(void* context);
// Ends the program and asks for a restart into the login window (no
// automatic login at that start).
void switchAccount(void* context);
