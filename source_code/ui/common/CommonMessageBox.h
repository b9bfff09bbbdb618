// The client's message box: a small window of the control library with the
// caption in its title bar, the message and 确定. It is centred over the
// window that asked (over the screen when that window is not shown) and
// keeps that window disabled while it is open. show() returns once the box
// was closed with 确定, its × or Esc.
#pragma once

#include "ui/base/WindowBaseUI.h"

#include <string>

class CommonMainButton;
class CommonCloseWindowButton;

class CommonMessageBox : public WindowBaseUI {
public:
    static void show(HWND owner, const std::wstring& text, const std::wstring& caption);
    // The box on screen, else null.
    static CommonMessageBox* current();

    CLabelUI* titleLabel = nullptr;
    CTextUI* messageText = nullptr;
    CommonMainButton* okButton = nullptr;
    CommonCloseWindowButton* closeButton = nullptr;
    int dpiIndex = 1;

    static void onOk(CommonMainButton* button);
    static void onCloseClicked(void* context);
    bool OnEscape() override;
    void OnFinalMessage(HWND hWnd) override;

private:
    CommonMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption);
    ~CommonMessageBox() override;
};
