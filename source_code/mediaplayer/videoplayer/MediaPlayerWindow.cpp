/*
 * A control that is also a window. The constructor creates a visible child of the parent window.
 * DoPaint keeps that child on the control's rectangle, SetVisible shows or hides it with the
 * control, and the destructor destroys it. nativeWindowId hands the child's id to the media
 * library, and HandleMessage reports real cursor moves through onMouseMove.
 */
#include "mediaplayer/videoplayer/MediaPlayerWindow.h"

#include "platform/ui/UIWin32.h"

MediaPlayerWindow::MediaPlayerWindow(HWND parent)
{
    // Every later use checks childWindow with IsWindow, so if creation fails the control just has
    // no surface.
    childWindow = Create(parent, L"media_player_window", WS_CHILD | WS_VISIBLE, 0x20000, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
}

MediaPlayerWindow::~MediaPlayerWindow()
{
    if (childWindow && ::IsWindow(childWindow)) ::DestroyWindow(childWindow);
    // Cleared so that nothing else running during destruction sees the destroyed handle.
    childWindow = nullptr;
}

std::uintptr_t MediaPlayerWindow::nativeWindowId() const
{
    // 0 whenever there is no live child window.
    return childWindow && ::IsWindow(childWindow) ? ::GetNativeWindowId(childWindow) : 0;
}

bool MediaPlayerWindow::DoPaint(HDC hDC, const RECT& rcPaint)
{
    if (childWindow && ::IsWindow(childWindow)) {
        const RECT& rc = GetPos();
        // Only a change moves the native window: a move repaints what lies
        // under it, which paints this control again.
        if (rc.left != m_placed.left || rc.top != m_placed.top || rc.right != m_placed.right ||
            rc.bottom != m_placed.bottom) {
            m_placed = rc;
            ::MoveWindow(childWindow, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
        }
    }
    return CContainerUI::DoPaint(hDC, rcPaint);
}

void MediaPlayerWindow::SetVisible(bool visible)
{
    CContainerUI::SetVisible(visible);
    // The base control is updated first, then the native child is shown or hidden to match.
    if (childWindow && ::IsWindow(childWindow)) ::ShowWindow(childWindow, visible ? SW_SHOW : SW_HIDE);
}

LRESULT MediaPlayerWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_MOUSEMOVE) {
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        // The callback fires only when the position really changed; m_placed-style sentinels of -1
        // make the first real position count as a move.
        if (onMouseMove && (x != lastX || y != lastY)) onMouseMove();
        lastX = x;
        lastY = y;
    }
    // Every message, mouse move included, still goes on to the default handling.
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}
