/*
 * Translates Qt widget events for one hosted window into Windows-style messages and hands each to
 * the window's handler through Send, which calls uihost::Deliver. Send returns 0 once Detach has
 * cleared the handle, so a handler may destroy the window in the middle of an event. A left press
 * first asks the window with WM_NCHITTEST, and a caption or frame hit becomes a system move or
 * resize. A menu widget first offers its mouse input to the RouteMenu helpers. Painting, tooltips
 * and drag and drop skip messages and go straight to the window's paint manager or drop target.
 */
#include "platform/ui/UIHost.h"

#include "platform/ui/UIManager.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/UIWindowX11.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

// Keypad digits and operators get their numpad codes only when the keypad flag is set. Otherwise
// digits fall through to the plain mapping, so Qt::Key_7 gives VK_NUMPAD0 + 7 with the flag and
// '7' without it. Any key not matched here returns 0.
int uihost::QtKeyToVk(int key, bool keypad)
{
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + (key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Period:
        case Qt::Key_Comma: return VK_DECIMAL;
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: break;
        }
    }
    // Qt's letter codes are upper case, so Shift makes no difference: Key_A and Shift+A both give
    // 'A'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    // Only F1 to F12 are mapped; F13 and above return 0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// Only the left and right buttons and Shift, Control and Alt are reported. A held middle button
// adds no flag.
WPARAM uihost::MouseKeyState(const QMouseEvent* e)
{
    WPARAM mk = 0;
    if (e->buttons() & Qt::LeftButton) mk |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) mk |= MK_RBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) mk |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) mk |= MK_CONTROL;
    if (e->modifiers() & Qt::AltModifier) mk |= MK_ALT;
    return mk;
}

namespace {

// Widget-local coordinates, x in the low word and y in the high word, as the client-area mouse
// messages expect.
LPARAM ClientPoint(const QMouseEvent* e)
{
    QPoint p = e->position().toPoint();
    return MAKELPARAM(p.x(), p.y());
}

}  // namespace

UIHostWidget::UIHostWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), m_hwnd(hwnd)
{
    // Mouse tracking makes WM_MOUSEMOVE arrive without a button held. StrongFocus lets the widget
    // take keyboard focus by click or tab.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

UIHostWidget::~UIHostWidget()
{
    if (m_menu) MenuShownOrHidden(false);
}

// A detached widget (m_hwnd null) sends nothing and returns 0.
LRESULT UIHostWidget::Send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!m_hwnd) return 0;
    return uihost::Deliver(m_hwnd, msg, wParam, lParam);
}

void UIHostWidget::StartTimer(UINT_PTR id, UINT ms)
{
    // Stopping the same id first keeps at most one timer per id. Each timer is a child of the
    // widget, so it goes with the widget.
    StopTimer(id);
    auto* t = new QTimer(this);
    t->setInterval(static_cast<int>(ms));
    QObject::connect(t, &QTimer::timeout, this, [this, id]() { Send(WM_TIMER, id, 0); });
    m_timers[id] = t;
    t->start();
}

bool UIHostWidget::StopTimer(UINT_PTR id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return false;
    it->second->stop();
    // deleteLater lets a WM_TIMER handler stop its own timer while that timer's timeout signal is
    // still running.
    it->second->deleteLater();
    m_timers.erase(it);
    return true;
}

void UIHostWidget::ReportSize(bool force)
{
    // The last kind and size start at -1, so the first call always sends. A minimize or maximize
    // that keeps the size still sends, because the kind changed. For example, maximized at 800x600
    // sends SIZE_MAXIMIZED with MAKELPARAM(800, 600).
    int kind = isMinimized() ? int(SIZE_MINIMIZED) : isMaximized() ? int(SIZE_MAXIMIZED) : int(SIZE_RESTORED);
    if (!force && kind == m_lastSizeKind && width() == m_lastW && height() == m_lastH) return;
    m_lastSizeKind = kind;
    m_lastW = width();
    m_lastH = height();
    Send(WM_SIZE, static_cast<WPARAM>(kind), MAKELPARAM(width(), height()));
}

void UIHostWidget::SetCursorShape(int shape)
{
    // The int is taken as a Qt::CursorShape value.
    setCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
}

void UIHostWidget::paintEvent(QPaintEvent* e)
{
    // Without a paint manager nothing is drawn.
    if (!m_hwnd || !m_hwnd->pm) return;
    QPainter painter(this);
    HDC__ dc;
    dc.painter = &painter;
    QRect r = e->rect();
    // RECT right and bottom are exclusive: a dirty rect at (10,20) sized 30x40 becomes
    // 10,20,40,60.
    m_hwnd->pm->Paint(&dc, MakeRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
}

void UIHostWidget::resizeEvent(QResizeEvent*)
{
    ReportSize();
}

void UIHostWidget::changeEvent(QEvent* e)
{
    // Minimize, maximize and restore arrive here without a resize, so WM_SIZE is reported for them
    // too.
    if (e->type() == QEvent::WindowStateChange) ReportSize();
    QWidget::changeEvent(e);
}

bool UIHostWidget::HandleNonClientPress(QMouseEvent* e, bool doubleClick)
{
    // WM_NCHITTEST takes screen coordinates, unlike the client messages.
    QPoint g = e->globalPosition().toPoint();
    LPARAM lp = MAKELPARAM(g.x(), g.y());
    LRESULT ht = Send(WM_NCHITTEST, 0, lp);
    // A client or nowhere hit is left to the caller as an ordinary press.
    if (ht == HTCLIENT || ht == HTNOWHERE) return false;
    if (ht == HTCAPTION) {
        // A double click on the caption is passed to the window. A single press starts a system
        // move only while the left button is still down.
        if (doubleClick) Send(WM_NCLBUTTONDBLCLK, HTCAPTION, lp);
        else if (windowHandle() && LeftButtonStillDown(this)) windowHandle()->startSystemMove();
        return true;
    }
    Qt::Edges edges;
    // A corner code sets two edges: HTTOPLEFT gives Left and Top.
    if (ht == HTLEFT || ht == HTTOPLEFT || ht == HTBOTTOMLEFT) edges |= Qt::LeftEdge;
    if (ht == HTRIGHT || ht == HTTOPRIGHT || ht == HTBOTTOMRIGHT) edges |= Qt::RightEdge;
    if (ht == HTTOP || ht == HTTOPLEFT || ht == HTTOPRIGHT) edges |= Qt::TopEdge;
    if (ht == HTBOTTOM || ht == HTBOTTOMLEFT || ht == HTBOTTOMRIGHT) edges |= Qt::BottomEdge;
    if (edges && !doubleClick && windowHandle() && LeftButtonStillDown(this)) windowHandle()->startSystemResize(edges);
    // Any frame hit counts as taken, even a double click that starts no resize. Hit codes not
    // listed here return false.
    return edges != Qt::Edges();
}

void UIHostWidget::SendPress(QMouseEvent* e, bool doubleClick, QPoint local)
{
    // Modifiers are recorded before sending, so a handler that reads LastModifiers sees this
    // event's modifiers.
    uihost::SetLastModifiers(static_cast<int>(e->modifiers()));
    const LPARAM at = MAKELPARAM(local.x(), local.y());
    if (e->button() == Qt::LeftButton) {
        if (HandleNonClientPress(e, doubleClick)) return;
        // A left press goes to the frame check first, and only a client press becomes a button
        // message. Middle and other buttons send nothing.
        Send(doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, uihost::MouseKeyState(e), at);
    } else if (e->button() == Qt::RightButton) {
        Send(WM_RBUTTONDOWN, uihost::MouseKeyState(e), at);
    }
}

void UIHostWidget::mousePressEvent(QMouseEvent* e)
{
    // A press the menu routing took never reaches the window.
    if (m_menu && RouteMenuPress(e, false)) return;
    SendPress(e, false, e->position().toPoint());
}

void UIHostWidget::mouseReleaseEvent(QMouseEvent* e)
{
    uihost::SetLastModifiers(static_cast<int>(e->modifiers()));
    if (m_menu && RouteMenuRelease(e)) return;
    // Releases skip the frame check. A release after a system move or resize is still sent as
    // WM_LBUTTONUP.
    if (e->button() == Qt::LeftButton) Send(WM_LBUTTONUP, uihost::MouseKeyState(e), ClientPoint(e));
    else if (e->button() == Qt::RightButton) Send(WM_RBUTTONUP, uihost::MouseKeyState(e), ClientPoint(e));
}

void UIHostWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (m_menu && RouteMenuPress(e, true)) return;
    SendPress(e, true, e->position().toPoint());
}

void UIHostWidget::mouseMoveEvent(QMouseEvent* e)
{
    uihost::SetLastModifiers(static_cast<int>(e->modifiers()));
    if (m_menu && RouteMenuMove(e)) return;
    m_mouseInside = true;
    Send(WM_MOUSEMOVE, uihost::MouseKeyState(e), ClientPoint(e));
}

void UIHostWidget::wheelEvent(QWheelEvent* e)
{
    uihost::SetLastModifiers(static_cast<int>(e->modifiers()));
    if (m_menu && RouteMenuWheel(e)) return;
    // The vertical delta is used first. A purely horizontal scroll is sent as the same
    // WM_MOUSEWHEEL with the horizontal delta.
    int delta = e->angleDelta().y();
    if (delta == 0) delta = e->angleDelta().x();
    QPoint g = e->globalPosition().toPoint();
    WPARAM mk = 0;
    if (e->modifiers() & Qt::ControlModifier) mk |= MK_CONTROL;
    if (e->modifiers() & Qt::ShiftModifier) mk |= MK_SHIFT;
    // The delta goes into the high word as a 16-bit two's-complement value: -120 becomes 0xFF88.
    // The point is in screen coordinates, and only the Control and Shift flags are set.
    WPARAM wp = (static_cast<WPARAM>(static_cast<WORD>(static_cast<short>(delta))) << 16) | mk;
    Send(WM_MOUSEWHEEL, wp, MAKELPARAM(g.x(), g.y()));
}

void UIHostWidget::leaveEvent(QEvent*)
{
    m_mouseInside = false;
    // m_mouseInside tracks whether the pointer is in the widget; a later move sets it again.
    Send(WM_MOUSELEAVE, 0, 0);
}

void UIHostWidget::keyPressEvent(QKeyEvent* e)
{
    Qt::KeyboardModifiers mods = e->modifiers();
    uihost::SetLastModifiers(static_cast<int>(mods));
    int vk = uihost::QtKeyToVk(e->key(), mods & Qt::KeypadModifier);
    bool alt = (mods & Qt::AltModifier) || e->key() == Qt::Key_Alt;
    // With Alt held, or for the Alt key itself, only WM_SYSKEYDOWN is sent and no WM_CHAR. An
    // unmapped key is still sent, with code 0.
    if (alt) {
        Send(WM_SYSKEYDOWN, static_cast<WPARAM>(vk), 0);
        return;
    }
    Send(WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
    if (!m_hwnd) return;  // the key closed the window
    unsigned ch = 0;
    // Ctrl plus a letter gives its control character: Ctrl+C gives 3. Otherwise the first UTF-16
    // unit of the key's text is used. The fixed codes cover keys for which Qt gives no text.
    if ((mods & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
        ch = static_cast<unsigned>(e->key() - Qt::Key_A + 1);
    } else if (!e->text().isEmpty()) {
        ch = e->text().at(0).unicode();
    } else if (e->key() == Qt::Key_Escape) {
        ch = 27;
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        ch = 13;
    } else if (e->key() == Qt::Key_Backspace) {
        ch = 8;
    } else if (e->key() == Qt::Key_Tab) {
        ch = 9;
    }
    if (ch) Send(WM_CHAR, ch, 0);
}

void UIHostWidget::keyReleaseEvent(QKeyEvent* e)
{
    // Qt reports auto-repeat as release and press pairs. Dropping the repeat releases leaves a
    // held key as repeated key-downs and one key-up.
    if (e->isAutoRepeat()) return;
    Qt::KeyboardModifiers mods = e->modifiers();
    uihost::SetLastModifiers(static_cast<int>(mods));
    int vk = uihost::QtKeyToVk(e->key(), mods & Qt::KeypadModifier);
    bool alt = (mods & Qt::AltModifier) || e->key() == Qt::Key_Alt;
    Send(alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk), 0);
}

void UIHostWidget::closeEvent(QCloseEvent* e)
{
    // A close from the window manager is a request the window may refuse;
    // a window that agrees destroys itself.
    e->ignore();
    Send(WM_CLOSE, 0, 0);
}

bool UIHostWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        if (m_menu) MenuShownOrHidden(e->type() == QEvent::Show);
        break;
    case QEvent::WindowActivate:
        // Activation sends WM_ACTIVATE with 1 and then WM_SETFOCUS; deactivation sends the pair
        // with 0 and WM_KILLFOCUS.
        Send(WM_ACTIVATE, 1, 0);
        Send(WM_SETFOCUS, 0, 0);
        break;
    case QEvent::WindowDeactivate: {
        // As on Windows, the focus loss names the window that takes the
        // focus (null: none of this program's windows); Qt has made it the
        // active window by now.
        HWND next = nullptr;
        if (auto* host = dynamic_cast<UIHostWidget*>(QApplication::activeWindow())) next = host->Handle();
        Send(WM_ACTIVATE, 0, 0);
        Send(WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
        break;
    }
    case QEvent::ToolTip: {
        auto* he = static_cast<QHelpEvent*>(e);
        if (m_hwnd && m_hwnd->pm) {
            CControlUI* c = m_hwnd->pm->FindControl(MakePoint(he->pos().x(), he->pos().y()));
            while (c && c->GetToolTip().empty()) c = c->GetParent();
            if (c) QToolTip::showText(he->globalPos(), uiqt::ToQ(c->GetToolTip()), this);
            else QToolTip::hideText();
        }
        // Returning true keeps QWidget's own tooltip handling from running, even when the window
        // has no paint manager.
        return true;
    }
    default:
        break;
    }
    return QWidget::event(e);
}

namespace {
// With several effect bits set, copy wins over move, and move over link.
Qt::DropAction ActionOf(DWORD effect)
{
    if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
    return Qt::IgnoreAction;
}
IDropTargetUI* TargetOf(HWND h)
{
    // Only a window still registered as live has its drop target used.
    return (h && uihost::IsLive(h)) ? h->dropTarget : nullptr;
}
// The window's drop target; without one the event is ignored.
IDropTargetUI* TargetOrIgnore(HWND h, QDropEvent* e)
{
    IDropTargetUI* t = TargetOf(h);
    if (!t) e->ignore();
    return t;
}
POINT DropPoint(const QDropEvent* e)
{
    const QPoint p = e->position().toPoint();
    return MakePoint(p.x(), p.y());
}
}  // namespace

void UIHostWidget::dragEnterEvent(QDragEnterEvent* e)
{
    IDropTargetUI* t = TargetOrIgnore(m_hwnd, e);
    if (!t) return;
    // The dropped data is read on enter and on drop. A move passes only the point.
    DWORD effect = t->DragEnter(uihost::ReadDropData(e->mimeData()), DropPoint(e));
    // Accepted either way so that the target keeps hearing the moves.
    e->setDropAction(ActionOf(effect));
    e->accept();
}

void UIHostWidget::dragMoveEvent(QDragMoveEvent* e)
{
    IDropTargetUI* t = TargetOrIgnore(m_hwnd, e);
    if (!t) return;
    DWORD effect = t->DragOver(DropPoint(e));
    // DROPEFFECT_NONE refuses this position only; later moves are asked again.
    if (effect == DROPEFFECT_NONE) {
        e->ignore();
        return;
    }
    e->setDropAction(ActionOf(effect));
    e->accept();
}

void UIHostWidget::dragLeaveEvent(QDragLeaveEvent* e)
{
    // A leave is accepted even when there is no target.
    if (IDropTargetUI* t = TargetOf(m_hwnd)) t->DragLeave();
    e->accept();
}

void UIHostWidget::dropEvent(QDropEvent* e)
{
    IDropTargetUI* t = TargetOrIgnore(m_hwnd, e);
    if (!t) return;
    t->Drop(uihost::ReadDropData(e->mimeData()), DropPoint(e));
    e->acceptProposedAction();
}
