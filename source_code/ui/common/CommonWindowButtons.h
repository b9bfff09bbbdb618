// Title-bar buttons (close, maximise/restore, minimise) in variant 0 (light
// title bars) and variant 1 (dark), and the program's check box: two
// pictures of which exactly the one of the current state is shown.
#pragma once

#include "ui/base/ButtonBaseUI.h"

#include <string>

class CommonImage;

// Glyph cell side by DPI index 1..9.
int windowButtonGlyphSize(int dpiIndex);

// The face of a title-bar button when hovered or pressed: a gradient from
// top to bottom inside a 1-px border.
struct WindowButtonFace {
    DWORD top, bottom, border;
};

// A title-bar button: a glyph in its middle, a face that lights up when
// the button is hovered or pressed.
class CommonWindowButton : public ButtonBaseUI {
public:
    CControlUI* glyph = nullptr;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;

protected:
    CommonWindowButton(const WindowButtonFace& hover, const WindowButtonFace& pressed);
    void showGlyph(const std::wstring& image);
    // The glyph's picture at rest and pressed, and under the mouse; an
    // empty one leaves the glyph as it is.
    virtual std::wstring restingGlyph() const { return {}; }
    virtual std::wstring hoverGlyph() const { return {}; }

private:
    WindowButtonFace m_hover;
    WindowButtonFace m_pressed;
};

class CommonCloseWindowButton : public CommonWindowButton {
public:
    explicit CommonCloseWindowButton(int variant = 0);

    std::wstring hoverImage;
    std::wstring normalImage;
    void (*onClick)(void* context) = nullptr;
    void* onClickContext = nullptr;

    void OnClick() override;

protected:
    std::wstring restingGlyph() const override { return normalImage; }
    std::wstring hoverGlyph() const override { return hoverImage; }
};

class CommonMaxWindowButton : public CommonWindowButton {
public:
    explicit CommonMaxWindowButton(int variant = 0);

    std::wstring maximizeImage;
    std::wstring restoreImage;
    void (*onToggle)(bool maximized, void* context) = nullptr;
    void* onToggleContext = nullptr;
    bool maximized = false;

    // Shows the glyph of the given state (owners keep the button in step
    // when the window changes state by other means).
    void setMaximized(bool maximized);

    void OnClick() override;
};

class CommonMinWindowButton : public CommonWindowButton {
public:
    explicit CommonMinWindowButton(int variant = 0);

    std::wstring image;
    void (*onClick)(void* context) = nullptr;
    void* onClickContext = nullptr;

    void OnClick() override;

protected:
    std::wstring restingGlyph() const override { return image; }
};

class CommonCheckBox : public ButtonBaseUI {
public:
    CommonCheckBox();

    std::wstring checkedImage;
    std::wstring uncheckedImage;
    bool checked = false;
    // When set, a click asks the owner (with the requested state) instead
    // of toggling.
    void (*onToggle)(void* context, bool requested) = nullptr;
    void* onToggleContext = nullptr;
    CommonImage* checkedFace = nullptr;
    CommonImage* uncheckedFace = nullptr;

    void setImages(const std::wstring& checkedImage, const std::wstring& uncheckedImage);
    // Sets the state and the faces together (the invariant owners keep).
    void setChecked(bool checked);

    void OnClick() override;
    void OnSizeChanged() override;

private:
    bool m_placed = false;
};

// The words beside a check box: a click on them clicks the box.
class CommonCheckBoxCaption : public ButtonBaseUI {
public:
    explicit CommonCheckBoxCaption(CommonCheckBox* box = nullptr);

    CommonCheckBox* box = nullptr;
    CLabelUI* label = nullptr;

    void OnClick() override;
};
