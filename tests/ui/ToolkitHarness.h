// Shared fixture of the toolkit tests: the one QApplication (headless), a
// condition wait, a host window whose root "layout" takes the widget under
// test, mouse input sent as window messages, and PNG screenshots in the
// screenshot folder (support/ScreenshotDir.h).
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIWin32.h"
#include "ui/base/WindowBaseUI.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <functional>
#include <string>

#include "support/QtTestApp.h"
#include "support/ScreenshotDir.h"
#include "support/TempDir.h"

// Shows a host window and waits until it is the active window: under a
// real X server activation arrives later, and until then no widget of the
// window has the keyboard focus.
inline void e1ShowActive(HWND hwnd)
{
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    qmtest::waitFor([hwnd] { return hwnd->widget && hwnd->widget->isActiveWindow(); });
}

// The widget that has the keyboard focus (an edit's overlay once it opened),
// waited for; null when none came.
inline QWidget* e1FocusedWidget()
{
    qmtest::waitFor([] { return QApplication::focusWidget() != nullptr; });
    return QApplication::focusWidget();
}

inline std::string e1OutDir(const std::string& sub)
{
    return ScreenshotDir(sub);
}

// Writes a plain PNG of the given size (for the image tests), in this
// process's own scratch folder.
inline std::string e1MakePng(const std::string& name, int w, int h, QColor color = QColor(200, 120, 40))
{
    std::string path = qmtest::scratchDir("e1_images") + "/" + name;
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    img.save(QString::fromStdString(path), "PNG");
    return path;
}

// A top-level window (a WindowBaseUI subclass) shown at a fixed size.
template <class W = WindowBaseUI>
class E1Host {
public:
    explicit E1Host(int width = 600, int height = 400, int dpi = 96, const std::wstring& title = L"e1-host")
    {
        qmtest::app();
        SetScreenDpiOverride(dpi, dpi);
        window = new W();
        window->create(title, true, nullptr);
        root = dynamic_cast<CContainerUI*>(window->GetPaintManager().FindControl(L"layout"));
        MoveWindow(window->GetHWND(), 0, 0, width, height, TRUE);
        e1ShowActive(window->GetHWND());
        QCoreApplication::processEvents();
    }
    ~E1Host()
    {
        if (IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
        QCoreApplication::processEvents();
        delete window;
        SetScreenDpiOverride(0, 0);
    }
    E1Host(const E1Host&) = delete;
    E1Host& operator=(const E1Host&) = delete;

    HWND hwnd() const { return window->GetHWND(); }
    CPaintManagerUI& pm() { return window->GetPaintManager(); }
    void add(CControlUI* c)
    {
        root->Add(c);
        layout();
    }
    void layout()
    {
        pm().NeedUpdate();
        pm().UpdateLayout();
    }
    // Paints once into an image (runs DoPaint and the size hooks).
    QImage paint()
    {
        layout();
        std::string path = qmtest::scratchDir("e1_shots") + "/_last.png";
        SaveWindowImage(hwnd(), path);
        QImage img(QString::fromStdString(path));
        layout();
        return img;
    }
    bool shot(const std::string& name)
    {
        layout();
        QCoreApplication::processEvents();
        std::string path = e1OutDir("e1_shots") + "/" + name + ".png";
        return SaveWindowImage(hwnd(), path);
    }

    static POINT center(CControlUI* c)
    {
        const RECT& r = c->GetPos();
        return MakePoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void send(UINT msg, POINT pt, WORD keys = 0) { SendMessageW(hwnd(), msg, keys, MAKELPARAM(pt.x, pt.y)); }
    void move(POINT pt, WORD keys = 0) { send(WM_MOUSEMOVE, pt, keys); }
    void press(POINT pt, WORD keys = 0)
    {
        move(pt, keys);
        send(WM_LBUTTONDOWN, pt, keys | MK_LBUTTON);
    }
    void release(POINT pt, WORD keys = 0) { send(WM_LBUTTONUP, pt, keys); }
    void click(POINT pt, WORD keys = 0)
    {
        press(pt, keys);
        release(pt, keys);
    }
    void click(CControlUI* c) { click(center(c)); }

    W* window = nullptr;
    CContainerUI* root = nullptr;
};
