// Shared helpers of the control-library tests: the application object, a
// window with a skin, a recording control and synthetic input.
#pragma once

#include "platform/ui/UIHost.h"
#include "platform/ui/UIlib.h"
#include "support/QtTestApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QKeyEvent>

#include <functional>
#include <string>
#include <vector>

namespace uitest {

// Open calls this for its effect before Create, and tests that use screens or the cursor without a
// window call it the same way.
inline QApplication* App() { return qmtest::app(); }

// Processes events until cond() holds or the limit passes.
inline bool WaitFor(const std::function<bool()>& cond, int limitMs = 10000) { return qmtest::waitFor(cond, limitMs); }

// A window whose skin is the DPI-1 skin; tests build into "layout".
class TestWindow : public WindowImplBase {
public:
    // Recorded in HandleMessage before the hook runs, so it also holds messages the hook consumed;
    // tests clear it to count only later traffic.
    std::vector<UINT> messages;  // every message the window saw, in order
    // When it returns true, the LRESULT it wrote is returned and the base handler never sees the
    // message.
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> hook;  // true = handled
    // Set once OnFinalMessage runs; tests read it after the window is destroyed.
    bool finalMessage = false;

    LPCTSTR GetWindowClassName() const override { return L"TestWindow"; }
    CDuiString GetSkinFolder() override { return L"res\\"; }
    CDuiString GetSkinFile() override { return L"commonui_1.25.xml"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back(uMsg);
        LRESULT r = 0;
        if (hook && hook(uMsg, wParam, lParam, r)) return r;
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
    void OnFinalMessage(HWND) override { finalMessage = true; }

    // Creates a top-level window with no parent at the origin, sized w by h, and returns its
    // handle; tests assert that it is not null.
    HWND Open(int w = 400, int h = 300, LPCTSTR title = L"test")
    {
        App();
        HWND hwnd = Create(nullptr, title, WS_OVERLAPPEDWINDOW, 0, 0, 0, w, h);
        return hwnd;
    }
    // The cast is unchecked: the skin must define a container named layout for the tests to build
    // into.
    CContainerUI* Layout() { return static_cast<CContainerUI*>(m_pm.FindControl(L"layout")); }
    UIHostWidget* Host() { return m_pm.GetHost(); }
};

// Records every event it gets, then behaves as its base.
template <class Base>
class Rec : public Base {
public:
    explicit Rec(std::vector<std::string>* log, const std::string& tag) : m_log(log), m_tag(tag) {}
    // Mouse moves and focus changes are left out so the log holds only discrete events; every
    // event, logged or not, still goes to the base.
    void DoEvent(TEventUI& e) override
    {
        if (m_log && e.Type != UIEVENT_MOUSEMOVE && e.Type != UIEVENT_SETFOCUS && e.Type != UIEVENT_KILLFOCUS)
            m_log->push_back(m_tag + ":" + Name(e.Type));
        Base::DoEvent(e);
    }
    // Event types with no name here are logged as their decimal number.
    static std::string Name(int t)
    {
        switch (t) {
        case UIEVENT_MOUSEENTER: return "enter";
        case UIEVENT_MOUSELEAVE: return "leave";
        case UIEVENT_BUTTONDOWN: return "down";
        case UIEVENT_BUTTONUP: return "up";
        case UIEVENT_DBLCLICK: return "dbl";
        case UIEVENT_RBUTTONDOWN: return "rdown";
        case UIEVENT_CONTEXTMENU: return "menu";
        case UIEVENT_SCROLLWHEEL: return "wheel";
        case UIEVENT_TIMER: return "timer";
        default: return std::to_string(t);
        }
    }

private:
    // Not owned; a null log turns recording off.
    std::vector<std::string>* m_log;
    std::string m_tag;
};

// The event is sent synchronously, so it is handled before this returns. A press or double click
// reports the button as held; a release or move reports none held, and a move names no button.
inline void Mouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QPointF local(x, y);
    QPointF global = w->mapToGlobal(QPoint(x, y));
    Qt::MouseButtons buttons = (type == QEvent::MouseButtonRelease || type == QEvent::MouseMove) ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons, mods);
    QCoreApplication::sendEvent(w, &e);
}

// Sends a press and then a release, both synchronously; text is empty unless given, so pass it
// where the key should carry a character.
inline void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &release);
}

}  // namespace uitest
