// MainWindow: the program's one main window after the login: the main bar,
// the device pane, the navigator area and one content area (the home page
// of device cards for now). Closing it only hides it; the tray icon brings
// it back (without a tray it is minimised instead).
#pragma once

#include "ui/base/WindowBaseUI.h"

class CContainerUI;
class CHorizontalLayoutUI;
class MainBar;

class MainWindow : public WindowBaseUI {
public:
    static MainWindow* getInstance();
    // The main window when it was created, else null (no window is made).
    static MainWindow* existingInstance();

    void initLayout();
    void showHomePage();
    // Asks for the device list now, ahead of the window's first home page,
    // which then does not ask again: the cloud answers while the window is
    // built and shown (the answer is handled once that is done).
    void askDeviceListAhead();
    void hideAllViews();
    // The folder/label pane beside the file pane (below a device's root).
    void showLabelFilePanel();
    // The device-root view alone.
    void showSingleBrowse();

    // Ctrl+C, Ctrl+X: the selection of the browse views onto the clipboard
    // as the client's item list; Ctrl+V: paste at the current place.
    void copySelection();
    void cutSelection();
    void pasteHere();
    // F2, Delete, F5 and Enter on the selection of the browse views at the
    // navigator's current place.
    void renameSelection();
    void deleteSelection();
    void refresh();
    void openSelection();

    // Closing by the user (the bar's close button, Alt+F4): the window is
    // hidden when the tray icon can bring it back, else only minimised.
    void closeByUser();
    bool OnCloseQuery() override;
    void OnKey(int key, bool ctrl, bool shift, bool alt) override;
    void OnEnter() override;
    bool OnEscape() override { return true; }
    void OnMaximized() override;
    void OnRestored() override;
    void OnSizeChanged(int width, int height) override;
    void OnTrayLButtonUp() override;
    // The tray menu: show the main window, switch account, quit.
    void OnTrayRButtonUp() override;
    void OnCustomMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Local files dropped on the folder/label pane or the file pane are
    // uploaded (the drop target is registered in that mode only): to the
    // label or folder under the cursor in the folder pane, else to the
    // current place.
    DWORD OnDragEnter(CControlUI* hit, const DropData& data) override;
    DWORD OnDragOver(CControlUI* hit) override;
    void OnDropFiles(const DropData& data) override;
    // A drag without local files, refused until the next drag enters.
    bool dropRefused = false;

    int dpiIndex = 1;
    MainBar* mainBar = nullptr;
    CHorizontalLayoutUI* devicePaneBox = nullptr;
    CContainerUI* content = nullptr;
    // The folder/label pane and the file pane side by side.
    CHorizontalLayoutUI* labelFilePanel = nullptr;
    bool built = false;

private:
    // A device list asked for ahead and not yet counted by a home page.
    bool deviceListAskedAhead = false;
    MainWindow();
    void setPaneWidths(int windowWidth);
};
