// A real top-level window to host widgets under test, with mouse input sent
// as window messages and screenshots saved in the screenshot folder.
#pragma once

#include "support/QtTestApp.h"

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIWin32.h"
#include "ui/base/WindowBaseUI.h"

#include <string>

#include "support/ScreenshotDir.h"

// Hosts widgets under test in one WindowBaseUI window. Controls given to add() go into the
// container named "layout", and the mouse helpers send messages straight to the window's HWND in
// client coordinates. The constructor sets a screen DPI override and the destructor sets it back
// to 0,0.
class E2Host {
public:
    E2Host(int width, int height, int dpi = 96)
    {
        // The application object is set up before the DPI override and the window, so that the
        // window is created under both.
        qmtest::app();
        SetScreenDpiOverride(dpi, dpi);
        window = new WindowBaseUI();
        window->create(L"e2-host", false, nullptr);
        // The static_cast assumes the control named "layout" is a container; add() uses root
        // without a null check.
        root = static_cast<CContainerUI*>(window->GetPaintManager().FindControl(L"layout"));
        MoveWindow(window->GetHWND(), 0, 0, width, height, TRUE);
        ShowWindow(window->GetHWND(), SW_SHOWNORMAL);
        // Runs pending events so that the move and show have taken effect before a test reads any
        // positions.
        QCoreApplication::processEvents();
    }
    ~E2Host()
    {
        // DestroyWindow runs only while a handle still exists; the wrapper object is deleted
        // either way.
        if (window->GetHWND())
            DestroyWindow(window->GetHWND());
        delete window;
        SetScreenDpiOverride(0, 0);
        QCoreApplication::processEvents();
    }

    HWND hwnd() const { return window->GetHWND(); }
    CPaintManagerUI& pm() { return window->GetPaintManager(); }
    void add(CControlUI* c)
    {
        root->Add(c);
        layout();
    }
    void layout()
    {
        // NeedUpdate marks the layout dirty, so UpdateLayout recomputes positions now instead of
        // waiting for the next paint.
        pm().NeedUpdate();
        pm().UpdateLayout();
    }

    // Lays out and paints once (size hooks run during paint).
    void paint()
    {
        layout();
        // Grabbing the widget renders it, which runs the paint-time size hooks; the image is
        // discarded, and the second layout picks up any sizes those hooks changed.
        if (hwnd() && hwnd()->widget)
            (void)hwnd()->widget->grab();
        layout();
    }

    // Integer midpoint of the control's last laid-out rectangle, e.g. (10,20,110,61) gives
    // (60,40).
    static POINT center(CControlUI* c)
    {
        const RECT& r = c->GetPos();
        return MakePoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // The key flags go in wParam and the point is packed into lParam.
    void send(UINT msg, POINT pt, WORD keys = 0) { SendMessageW(hwnd(), msg, keys, MAKELPARAM(pt.x, pt.y)); }
    void move(POINT pt, WORD keys = 0) { send(WM_MOUSEMOVE, pt, keys); }
    // Moving first puts the hover on the target before the button goes down; MK_LBUTTON is added
    // because the button is held.
    void press(POINT pt, WORD keys = 0) { move(pt, keys); send(WM_LBUTTONDOWN, pt, keys | MK_LBUTTON); }
    void release(POINT pt, WORD keys = 0) { send(WM_LBUTTONUP, pt, keys); }
    void click(POINT pt, WORD keys = 0) { press(pt, keys); release(pt, keys); }
    void click(CControlUI* c, WORD keys = 0) { click(center(c), keys); }
    // Sends the Win32 double-click order: down, up, double-click, up.
    void doubleClick(POINT pt)
    {
        click(pt);
        send(WM_LBUTTONDBLCLK, pt, MK_LBUTTON);
        release(pt);
    }
    void rightPress(POINT pt) { move(pt); send(WM_RBUTTONDOWN, pt, MK_RBUTTON); send(WM_RBUTTONUP, pt, 0); }
    // Moves once through the integer midpoint, e.g. (0,0) to (100,51) passes (50,25), and never
    // releases, so the caller sends release().
    void drag(POINT from, POINT to)
    {
        press(from);
        move(MakePoint((from.x + to.x) / 2, (from.y + to.y) / 2), MK_LBUTTON);
        move(to, MK_LBUTTON);
    }

    // Saves the window to e2_shots/<name>.png in the screenshot folder; the
    // path.
    std::string shot(const std::string& name)
    {
        // Lays out and runs events first so that the saved image matches the current layout.
        layout();
        QCoreApplication::processEvents();
        std::string path = ScreenshotDir("e2_shots") + "/" + name + ".png";
        SaveWindowImage(hwnd(), path);
        return path;
    }

    // The window is owned here and deleted in the destructor; root belongs to the window's control
    // tree.
    WindowBaseUI* window = nullptr;
    CContainerUI* root = nullptr;
};
