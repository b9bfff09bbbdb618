// PlayerProgress: the player's horizontal slider (seek and volume), values
// 0..10000. A track, a filled bar from the left and a thumb right after it;
// the owner learns the value when the user lets the thumb go.
#pragma once

#include "platform/ui/UIContainer.h"

#include <string>

class PlayerProgress : public CContainerUI {
public:
    static constexpr int kMaxValue = 10000;
    static constexpr int kThumb = 22;         // thumb side, normal and hover
    static constexpr int kPressedThumb = 26;  // thumb side while pressed

    explicit PlayerProgress(int thickness);
    ~PlayerProgress() override;

    bool horizontal = true;
    CContainerUI* track = nullptr;
    CControlUI* filledBar = nullptr;
    int value = 0;
    CControlUI* thumb = nullptr;
    bool pressed = false;
    std::wstring normalThumb;
    std::wstring hoverThumb;
    std::wstring pressedThumb;
    bool hover = false;
    void (*onRelease)(int value) = nullptr;

    void setColors(DWORD fill);
    void setThumbImages(const std::wstring& normal, const std::wstring& hover, const std::wstring& pressed);
    // Values outside 0..10000 are ignored.
    void setValue(int v);
    // Width of the filled bar for a value at a control width (0: hidden).
    static int filledWidth(int value, int controlWidth);
    // The value under the cursor's x; -1 when x lies outside the control.
    int valueAt(int x) const;

    void DoEvent(TEventUI& event) override;
    // The slider takes the mouse over its whole rectangle (track and thumb).
    CControlUI* FindControlAt(POINT pt) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;

private:
    CControlUI* m_fillColumn = nullptr;  // the filled bar's cell (its width)
    CControlUI* m_thumbCell = nullptr;
    int m_appliedWidth = -1;
    void applyFill(int width);
    void showThumb(const std::wstring& image, int side);
    void takeCursor(const TEventUI& event);
};
