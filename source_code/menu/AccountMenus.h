// The tray menu (show the main window, switch account, quit), the user menu
// under the user badge (the app's QR code, About, switch account, settings,
// quit) and the navigator's menu of the breadcrumb nodes that did not fit.
//
// The menus sit below the main window: they reach it (to show it, and for
// the badge's place) through the MainWindowHost of their family's context.
#pragma once

#include "window_links/WindowHosts.h"
#include "platform/ui/UIDefs.h"
#include "platform/ui/UITray.h"
#include "ui/common/CommonMenuUI.h"

#include <string>
#include <vector>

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
