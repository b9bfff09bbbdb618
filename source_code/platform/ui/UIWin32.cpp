// Window state, placement, input state and screen information.
#include "platform/ui/UIWin32.h"

#include "platform/ui/UIHost.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/UIWindowX11.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <atomic>
#include <cwchar>
#include <mutex>

namespace {

QWidget* Widget(HWND h)
{
    if (!uihost::IsLive(h)) return nullptr;
    return h->widget;
}

std::mutex g_overrideMutex;
bool g_cursorOverride = false;
POINT g_cursor;
int g_dpiX = 0;
int g_dpiY = 0;
std::atomic<int> g_desktopDpi{0};

RECT DesktopRect()
{
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return MakeRect(0, 0, 1920, 1080);
    return uiqt::FromQRect(s->geometry());
}

}  // namespace

BOOL IsWindow(HWND hWnd) { return uihost::IsLive(hWnd) ? TRUE : FALSE; }

BOOL ShowWindow(HWND hWnd, int cmd)
{
    QWidget* w = Widget(hWnd);
    if (!w) return FALSE;
    BOOL wasVisible = w->isVisible() ? TRUE : FALSE;
    // A hidden window shown normal or maximised comes back in that state,
    // whatever minimise the window manager undid before it was hidden.
    if (!wasVisible && (cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_SHOWMAXIMIZED)) ClearMinimisedStartState(w);
    switch (cmd) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: w->showMinimized(); break;
    case SW_SHOWNOACTIVATE:
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: w->showNormal(); break;
    default: w->show(); break;
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND hWnd)
{
    QWidget* w = Widget(hWnd);
    return (w && w->isVisible()) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int w, int h, BOOL repaint)
{
    QWidget* widget = Widget(hWnd);
    if (!widget) return FALSE;
    widget->setGeometry(x, y, w < 0 ? 0 : w, h < 0 ? 0 : h);
    if (repaint) widget->update();
    return TRUE;
}

BOOL EnableWindow(HWND hWnd, BOOL enable)
{
    QWidget* w = Widget(hWnd);
    if (!w) return FALSE;
    BOOL wasDisabled = w->isEnabled() ? FALSE : TRUE;
    w->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    QWidget* w = Widget(hWnd);
    return (w && w->isEnabled()) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hWnd)
{
    QWidget* w = Widget(hWnd);
    return (w && w->isMaximized()) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd)
{
    QWidget* w = Widget(hWnd);
    return (w && w->isMinimized()) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hWnd, RECT* rc)
{
    if (!rc) return FALSE;
    if (hWnd == uihost::DesktopHandle()) {
        *rc = DesktopRect();
        return TRUE;
    }
    QWidget* w = Widget(hWnd);
    if (!w) return FALSE;
    *rc = uiqt::FromQRect(w->geometry());
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, RECT* rc)
{
    if (!rc) return FALSE;
    if (hWnd == uihost::DesktopHandle()) {
        RECT d = DesktopRect();
        *rc = MakeRect(0, 0, d.right - d.left, d.bottom - d.top);
        return TRUE;
    }
    QWidget* w = Widget(hWnd);
    if (!w) return FALSE;
    *rc = MakeRect(0, 0, w->width(), w->height());
    return TRUE;
}

namespace {
// Moves *pt between the screen's and the window's coordinates.
BOOL MapPoint(HWND hWnd, POINT* pt, bool toScreen)
{
    QWidget* w = Widget(hWnd);
    if (!w || !pt) return FALSE;
    const QPoint from(int(pt->x), int(pt->y));
    const QPoint p = toScreen ? w->mapToGlobal(from) : w->mapFromGlobal(from);
    pt->x = p.x();
    pt->y = p.y();
    return TRUE;
}
}  // namespace

BOOL ScreenToClient(HWND hWnd, POINT* pt) { return MapPoint(hWnd, pt, false); }

BOOL ClientToScreen(HWND hWnd, POINT* pt) { return MapPoint(hWnd, pt, true); }

BOOL DestroyWindow(HWND hWnd)
{
    if (!uihost::IsLive(hWnd) || !hWnd->wnd) return FALSE;
    hWnd->wnd->DestroyWindowNow();
    return TRUE;
}

BOOL SetForegroundWindow(HWND hWnd)
{
    QWidget* w = Widget(hWnd);
    if (!w) return FALSE;
    // A menu holds the input while shown and is never activated; any other
    // window brought forward takes the menus' place.
    const bool menu = hWnd->widget && hWnd->widget->IsMenu();
    if (!menu) CloseMenuWindows();
    w->raise();
    if (!menu) w->activateWindow();
    return TRUE;
}

BOOL BringWindowToTop(HWND hWnd)
{
    QWidget* w = Widget(hWnd);
    if (!w) return FALSE;
    w->raise();
    return TRUE;
}

void SwitchToThisWindow(HWND hWnd, BOOL)
{
    QWidget* w = Widget(hWnd);
    if (!w) return;
    CloseMenuWindows();
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
    // Hidden and shown again at once, the window is still the one the
    // window system says holds the keyboard (its loss is reported late),
    // while the widgets took it for inactive when it was hidden: it is
    // active again.
    if (QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == w->windowHandle() &&
        QApplication::activeWindow() != w)
        QApplication::setActiveWindow(w);
    // As a switch the user asked for: the window manager's rule against
    // programs taking the focus does not hold it back (the click on a tray
    // icon reaches the tray host, not this program).
    ActivateForUser(w);
}

HWND GetForegroundWindow()
{
    QWidget* active = QApplication::activeWindow();
    if (auto* host = dynamic_cast<UIHostWidget*>(active)) return host->Handle();
    return nullptr;
}

HWND FindWindowW(LPCTSTR className, LPCTSTR title)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* host = dynamic_cast<UIHostWidget*>(w);
        if (!host) continue;
        HWND h = host->Handle();
        if (!uihost::IsLive(h) || !h->wnd) continue;
        if (title && h->title != title) continue;
        if (className && std::wcscmp(className, h->wnd->GetWindowClassName()) != 0) continue;
        return h;
    }
    return nullptr;
}

std::wstring GetWindowTitle(HWND hWnd)
{
    if (!uihost::IsLive(hWnd)) return std::wstring();
    return hWnd->title;
}

HWND GetDesktopWindow() { return uihost::DesktopHandle(); }

short GetKeyState(int vk)
{
    int mods = uihost::LastModifiers();
    bool down = false;
    switch (vk) {
    case VK_CONTROL: down = mods & Qt::ControlModifier; break;
    case VK_SHIFT: down = mods & Qt::ShiftModifier; break;
    case VK_MENU: down = mods & Qt::AltModifier; break;
    case VK_LBUTTON: down = QGuiApplication::mouseButtons() & Qt::LeftButton; break;
    case VK_RBUTTON: down = QGuiApplication::mouseButtons() & Qt::RightButton; break;
    default: break;
    }
    return down ? static_cast<short>(0x8000) : 0;
}

BOOL GetCursorPos(POINT* pt)
{
    if (!pt) return FALSE;
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (g_cursorOverride) {
            *pt = g_cursor;
            return TRUE;
        }
    }
    QPoint p = QCursor::pos();
    pt->x = p.x();
    pt->y = p.y();
    return TRUE;
}

void SetCursorPosOverride(const POINT* pt)
{
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_cursorOverride = pt != nullptr;
    if (pt) g_cursor = *pt;
}

void* GetDC(HWND) { return reinterpret_cast<void*>(1); }
int ReleaseDC(HWND, void*) { return 1; }

int GetDeviceCaps(void*, int index)
{
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (g_dpiX > 0 && g_dpiY > 0) return index == LOGPIXELSY ? g_dpiY : g_dpiX;
    }
    if (const int desktop = g_desktopDpi.load(); desktop > 0) return desktop;
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return 96;
    double dpi = index == LOGPIXELSY ? s->logicalDotsPerInchY() : s->logicalDotsPerInchX();
    return static_cast<int>(dpi + 0.5);
}

void SetDesktopDpi(int dpi) { g_desktopDpi = dpi; }

void SetScreenDpiOverride(int dpiX, int dpiY)
{
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_dpiX = dpiX;
    g_dpiY = dpiY;
}

int MessageBoxW(HWND hWnd, LPCTSTR text, LPCTSTR caption, UINT type)
{
    CloseMenuWindows();
    return uihost::MessageBoxOver(Widget(hWnd), text ? text : L"", caption ? caption : L"", type);
}

namespace {
// A message box sizes itself to its text only while it is being shown, after
// the dialog placed it: it is centred over its owner again once it has its size.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (!parentWidget()) return;
        const QRect owner = parentWidget()->window()->frameGeometry();
        const QRect frame = frameGeometry();
        move(owner.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
};
}  // namespace

int uihost::MessageBoxOver(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT type)
{
    CentredMessageBox box(parent);
    box.setText(uiqt::ToQ(text));
    box.setWindowTitle(uiqt::ToQ(caption));
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (type & 0xF) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // Qt scales nothing itself here (the client lays out in the screen's
    // pixels): the style's pictures of the box, its icon and any on its
    // buttons, are made as large as the client's scale has them.
    const qreal scale = GetDeviceCaps(nullptr, LOGPIXELSX) / 96.0;
    if (scale > 1.01) {
        QStyle::StandardPixmap picture = QStyle::SP_CustomBase;
        switch (box.icon()) {
        case QMessageBox::Critical: picture = QStyle::SP_MessageBoxCritical; break;
        case QMessageBox::Question: picture = QStyle::SP_MessageBoxQuestion; break;
        case QMessageBox::Warning: picture = QStyle::SP_MessageBoxWarning; break;
        case QMessageBox::Information: picture = QStyle::SP_MessageBoxInformation; break;
        default: break;
        }
        if (picture != QStyle::SP_CustomBase) {
            // The size the style draws it at on a screen of 96 dpi, times
            // the scale; a picture the style has smaller only is enlarged
            // smoothly.
            const QIcon icon = box.style()->standardIcon(picture, nullptr, &box);
            const int metric = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
            const QPixmap plain = icon.pixmap(QSize(metric, metric));
            const int side = qRound(plain.width() * scale);
            QPixmap drawn = icon.pixmap(QSize(side, side));
            if (drawn.width() < side) drawn = plain.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (!plain.isNull()) box.setIconPixmap(drawn);
        }
        for (QAbstractButton* button : box.buttons())
            button->setIconSize(button->iconSize() * scale);
    }
    int r = box.exec();
    switch (r) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

std::uintptr_t GetNativeWindowId(HWND hWnd)
{
    QWidget* w = Widget(hWnd);
    if (!w) return 0;
    w->setAttribute(Qt::WA_NativeWindow, true);
    return static_cast<std::uintptr_t>(w->winId());
}

bool SaveWindowImage(HWND hWnd, const std::string& pngPath)
{
    QWidget* w = Widget(hWnd);
    if (!w) return false;
    QPixmap pm;
    if (w->isHidden()) {
        // Render without showing: lay out and paint into a pixmap.
        pm = QPixmap(w->size());
        pm.fill(Qt::transparent);
        w->render(&pm);
    } else {
        pm = w->grab();
    }
    // Written whole or not at all: a reader never meets half a picture, and
    // a picture that could not be written leaves the one before it.
    QSaveFile file(QString::fromStdString(pngPath));
    return file.open(QIODevice::WriteOnly) && pm.save(&file, "PNG") && file.commit();
}
