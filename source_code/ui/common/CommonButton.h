// The program's buttons: CommonButton (six colour styles, an icon pair or a
// caption), CommonMainButton (orange primary), CommonSecondButton (grey
// secondary) and CommonIconButton (three state images). Owners write the
// callbacks and images into the fields after construction.
#pragma once

#include "ui/base/ButtonBaseUI.h"

#include <string>

class CommonButton : public ButtonBaseUI {
public:
    CommonButton();

    int style = 0;  // 0..5, read by every paint hook
    CControlUI* icon = nullptr;
    CControlUI* altIcon = nullptr;
    CLabelUI* label = nullptr;
    void (*onClick)(void* context) = nullptr;
    void* onClickContext = nullptr;

    // An icon pair of width x height centred in the button (altImage shows
    // only while disabled). Replaces the whole content.
    void setIcons(const std::wstring& normalImage, const std::wstring& altImage, int width, int height);
    // A caption; style 0 sizes the button to the measured caption, style 4
    // colours it orange. Replaces the whole content.
    void setText(const std::wstring& text, int font, const char* align);
    std::wstring getText() const;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void PaintSelected() override;
    void PaintDisabled() override;
    void OnClick() override;

private:
    void showIcons(bool enabledLook);
    void setLabelColor(DWORD color);
};

class CommonMainButton : public ButtonBaseUI {
public:
    CommonMainButton();

    CLabelUI* label = nullptr;
    void (*onClick)(CommonMainButton* button) = nullptr;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void PaintDisabled() override;
    void OnClick() override;
};

class CommonSecondButton : public ButtonBaseUI {
public:
    CommonSecondButton();

    CLabelUI* label = nullptr;
    void (*onClick)(void* context) = nullptr;
    void* onClickContext = nullptr;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void PaintDisabled() override;
    void OnClick() override;
};

class CommonIconButton : public ButtonBaseUI {
public:
    CommonIconButton();

    std::wstring normalImage;
    std::wstring hoverImage;
    std::wstring pressedImage;
    void (*onClick)(void* context) = nullptr;
    void* onClickContext = nullptr;
    void (*onMouseEnter)(void* context) = nullptr;
    void* onMouseEnterContext = nullptr;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void OnMouseEnter() override;
    void OnClick() override;
};
