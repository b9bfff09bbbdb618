// MediaPlayerWindow: the video surface. A control that owns a native child
// window laid over the control's rectangle; the media library draws the
// picture into that child window. Mouse movements over it are reported to
// the owner (the bars of the player come back on every movement).
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIWindow.h"

#include <cstdint>

class MediaPlayerWindow : public CContainerUI, public CWindowWnd {
public:
    explicit MediaPlayerWindow(HWND parent);
    ~MediaPlayerWindow() override;

    // The child window's handle and the last cursor position seen.
    HWND childWindow = nullptr;
    int lastX = -1;
    int lastY = -1;
    void (*onMouseMove)() = nullptr;

    // The X window id the media library draws into (0: none, e.g. headless).
    std::uintptr_t nativeWindowId() const;

    bool DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetVisible(bool visible = true) override;
    LPCTSTR GetWindowClassName() const override { return L"media_player"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    RECT m_placed{-1, -1, -1, -1};
};
