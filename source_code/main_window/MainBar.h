// The main window's title bar: logo and name, the user badge, the tasks
// button with its count of unfinished transfers, and the window buttons.
// The window is dragged by the bar; its buttons take clicks.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"
#include "ui/base/ButtonBaseUI.h"

#include <cstdint>
#include <string>

class CommonCloseWindowButton;
class CommonMaxWindowButton;

class TasksButton : public ButtonBaseUI {
public:
    CLabelUI* caption = nullptr;
    CLabelUI* badge = nullptr;

    void setCount(std::int64_t count);

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void OnClick() override;
};

class UserIconNameUI : public ButtonBaseUI {
public:
    static UserIconNameUI* getInstance();

    CContainerUI* avatarCell = nullptr;
    CLabelUI* nickname = nullptr;

    void setNickname(const std::wstring& text);
    void setAvatar(const std::wstring& path);
    // The user menu.
    void OnClick() override;

private:
    UserIconNameUI();
};

class MainBar : public ButtonBaseUI {
public:
    static MainBar* getInstance();

    CommonMaxWindowButton* maxButton = nullptr;
    CommonCloseWindowButton* closeButton = nullptr;
    void addTasksButton(CContainerUI* row);

private:
    MainBar();
};

// The tasks button of the bar (null before the bar exists).
TasksButton* getTasksButton();
