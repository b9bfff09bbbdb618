// This program's menus on X11: pop-ups that hold the pointer and the keyboard
// while shown (see MakeMenuWindow in UIWin32.h).
//
// A menu used to be an ordinary tool window that took the focus and hid when
// it lost it. A window manager hands the focus back to a window a moment
// after another one closed, and a menu opened in that moment lost the focus
// it had just been given: it went away under the user's click, which landed
// on the window below. The window manager could also place such a window
// itself when it was shown again. A pop-up is neither placed nor focused by
// the window manager, and a change of focus does not close it: only a press
// outside every menu, Esc, a row's own action, or another window of this
// program brought forward does.
//
// While a pop-up is shown, Qt hands every mouse event to the pop-up on top
// (the last shown). The file menu's submenu is such a pop-up beside the file
// menu: a press, a move or a turn of the wheel over the file menu reaches the
// submenu, which hands it on here.
#include "platform/ui/UIHost.h"
#include "platform/ui/UIWin32.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace {

// The shown menus, oldest first: the last is on top.
std::vector<QPointer<UIHostWidget>>& shownMenus()
{
    static std::vector<QPointer<UIHostWidget>> menus;
    return menus;
}

// The menu below the top one that the pointer was last handed to, so it is
// told when the pointer leaves it.
QPointer<UIHostWidget> g_handedHover;
// The menu that took the last press: its release goes there, wherever the
// pointer is by then, as a captured press does.
QPointer<UIHostWidget> g_pressedMenu;

// The shown menu under a point of the screen, the top one first.
UIHostWidget* menuAt(QPoint global)
{
    auto& menus = shownMenus();
    for (auto it = menus.rbegin(); it != menus.rend(); ++it) {
        UIHostWidget* w = *it;
        if (w && w->isVisible() && w->geometry().contains(global)) return w;
    }
    return nullptr;
}

LPARAM pointIn(const QWidget* w, QPointF global)
{
    const QPoint p = w->mapFromGlobal(global.toPoint());
    return MAKELPARAM(p.x(), p.y());
}

// Tells the menu the pointer was handed to that it left, unless it is `next`.
void leaveHandedHover(UIHostWidget* next)
{
    UIHostWidget* was = g_handedHover;
    if (!was || was == next) return;
    g_handedHover = nullptr;
    if (was->Handle()) uihost::Deliver(was->Handle(), WM_MOUSELEAVE, 0, 0);
}

}  // namespace

void UIHostWidget::MakeMenu()
{
    if (m_menu) return;
    // Wayland shows a pop-up only beside a window of the program that holds
    // the focus, which the tray's menu lacks (the main window may be hidden):
    // there a menu stays a tool window that closes when it loses the focus.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    m_menu = true;
    // Changing the flags hides the window; a menu is made hidden.
    const QRect placed = geometry();
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setGeometry(placed);
}

void UIHostWidget::MenuShownOrHidden(bool shown)
{
    auto& menus = shownMenus();
    menus.erase(std::remove_if(menus.begin(), menus.end(),
                               [this](const QPointer<UIHostWidget>& w) { return !w || w == this; }),
                menus.end());
    if (shown) menus.push_back(this);
    if (!shown && g_handedHover == this) g_handedHover = nullptr;
    if (!shown && g_pressedMenu == this) g_pressedMenu = nullptr;
}

bool UIHostWidget::RouteMenuPress(QMouseEvent* e, bool doubleClick)
{
    UIHostWidget* target = menuAt(e->globalPosition().toPoint());
    if (!target) {
        g_pressedMenu = nullptr;
        CloseMenuWindows();
        return true;
    }
    g_pressedMenu = target;
    if (target == this) return false;
    target->SendPress(e, doubleClick, target->mapFromGlobal(e->globalPosition().toPoint()));
    return true;
}

bool UIHostWidget::RouteMenuRelease(QMouseEvent* e)
{
    UIHostWidget* target = g_pressedMenu;
    if (e->buttons() == Qt::NoButton) g_pressedMenu = nullptr;
    if (!target || target == this) return false;
    const UINT msg = e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP;
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
        target->Send(msg, uihost::MouseKeyState(e), pointIn(target, e->globalPosition()));
    return true;
}

bool UIHostWidget::RouteMenuMove(QMouseEvent* e)
{
    // A button held since a press goes on to the menu that took it (a
    // scroll bar dragged); otherwise the menu under the pointer hears it.
    UIHostWidget* target = (e->buttons() != Qt::NoButton && g_pressedMenu) ? g_pressedMenu.data()
                                                                           : menuAt(e->globalPosition().toPoint());
    if (!target || target == this) {
        leaveHandedHover(nullptr);
        return false;
    }
    leaveHandedHover(target);
    if (m_mouseInside) {
        m_mouseInside = false;
        Send(WM_MOUSELEAVE, 0, 0);
    }
    g_handedHover = target;
    target->m_mouseInside = true;
    target->Send(WM_MOUSEMOVE, uihost::MouseKeyState(e), pointIn(target, e->globalPosition()));
    return true;
}

bool UIHostWidget::RouteMenuWheel(QWheelEvent* e)
{
    UIHostWidget* target = menuAt(e->globalPosition().toPoint());
    if (!target || target == this) return false;
    QWheelEvent handed(target->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->pixelDelta(),
                       e->angleDelta(), e->buttons(), e->modifiers(), e->phase(), e->inverted());
    target->wheelEvent(&handed);
    return true;
}

void MakeMenuWindow(HWND hWnd)
{
    if (!uihost::IsLive(hWnd) || !hWnd->widget) return;
    hWnd->widget->MakeMenu();
}

void CloseMenuWindows()
{
    // Each close may hide other menus too (a submenu takes its menu with
    // it); a menu that refuses to close is hidden all the same.
    auto& menus = shownMenus();
    for (int guard = 0; guard < 64 && !menus.empty(); ++guard) {
        QPointer<UIHostWidget> top = menus.back();
        if (!top || !top->isVisible()) {
            menus.pop_back();
            continue;
        }
        if (top->Handle()) uihost::Deliver(top->Handle(), WM_CLOSE, 0, 0);
        if (top && top->isVisible()) top->hide();
    }
}
