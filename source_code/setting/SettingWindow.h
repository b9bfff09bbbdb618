// The settings window: start with the session, keep the computer awake
// while transfers run, the installed version and the update check. One per
// process, built hidden on first use and hidden, never destroyed, when
// closed. The switches live in "Settings.ini" ("Startup", "UnSleep"); the
// boxes are read from it once, when the window is built, and change
// afterwards only when their handler succeeds.
#pragma once

#include "ui/base/WindowBaseUI.h"

class CommonButton;
class CommonCheckBox;

class SettingWindow : public WindowBaseUI {
public:
    static SettingWindow* getInstance();

    CommonCheckBox* startupBox = nullptr;
    CommonCheckBox* unSleepBox = nullptr;
    CLabelUI* startupLabel = nullptr;
    CLabelUI* unSleepLabel = nullptr;
    CLabelUI* versionLabel = nullptr;
    CommonButton* checkButton = nullptr;

    bool OnCloseQuery() override;

    // Toggle handlers: the box shows the requested state only on success.
    static void onStartupToggled(void* context, bool requested);
    static void onUnSleepToggled(void* context, bool requested);
    // Posts a manual version check.
    static void checkForUpdate(void* context);
    static void onCloseClicked(void* context);

    // The DPI row index taken when the window was built.
    int dpiRow = 2;

private:
    SettingWindow();
    ~SettingWindow() override;
    void buildTitleBar(CContainerUI* layout);
    void buildBody(CContainerUI* layout);
    CommonCheckBox* addSwitchRow(CContainerUI* body, const wchar_t* text, int labelWidth,
                                 void (*onToggle)(void*, bool), CLabelUI*& label);
};
