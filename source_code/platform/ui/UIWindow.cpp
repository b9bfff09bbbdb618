#include "platform/ui/UIWindow.h"

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIImageCache.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIWin32.h"
#include "platform/ui/UIWindowX11.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QCoreApplication>
#include <QWindow>

#include <algorithm>
#include <vector>

// --- CWindowWnd ---

namespace {

HWND g_lastActive = nullptr;
// Our top-level windows in the order they were last shown, the latest at
// the end (dead handles are dropped when the list is read).
std::vector<HWND> g_shownOrder;

bool IsOwnerCandidate(HWND h)
{
    return uihost::IsLive(h) && h->widget && !(h->style & WS_CHILD) && !(h->exStyle & WS_EX_TOOLWINDOW);
}

// Notes each showing of a top-level window.
class ShowTracker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* host = dynamic_cast<UIHostWidget*>(watched);
            if (host && host->isWindow() && IsOwnerCandidate(host->Handle())) {
                const HWND h = host->Handle();
                g_shownOrder.erase(std::remove(g_shownOrder.begin(), g_shownOrder.end(), h), g_shownOrder.end());
                g_shownOrder.push_back(h);
            }
        }
        return false;
    }
};

// One for the application object (made anew with a new one).
ShowTracker* showTracker()
{
    static QPointer<ShowTracker> tracker;
    if (!tracker) tracker = new ShowTracker(qApp);
    return tracker;
}

// Follows which of our top-level windows holds the keyboard.
void TrackActiveWindow()
{
    static bool tracking = false;
    if (tracking || !qGuiApp) return;
    tracking = true;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, [](QWindow* focus) {
        if (!focus) return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* host = dynamic_cast<UIHostWidget*>(top);
            if (host && host->windowHandle() == focus && IsOwnerCandidate(host->Handle())) g_lastActive = host->Handle();
        }
    });
}

}  // namespace

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd()
{
    // Deleted while its native window still lives: take the window down
    // without calling back into the (already destroyed) subclass.
    TearDown(false);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy,
                        HMENU)
{
    if (!QCoreApplication::instance()) return nullptr;
    if (m_hWnd && uihost::IsLive(m_hWnd)) return m_hWnd;
    // Only PostQuitMessage ends the loop: hiding the last window (the
    // client lives on in the tray) must not.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto* h = new HWND__();
    h->wnd = this;
    h->title = pstrName ? pstrName : L"";
    h->style = dwStyle;
    h->exStyle = dwExStyle;
    h->parent = uihost::IsLive(hwndParent) ? hwndParent : nullptr;
    TrackActiveWindow();

    QWidget* parentWidget = nullptr;
    Qt::WindowFlags flags;
    if ((dwStyle & WS_CHILD) && h->parent) {
        parentWidget = h->parent->widget;
        flags = Qt::Widget;
    } else {
        flags = Qt::Window | Qt::FramelessWindowHint;
        if (dwExStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
        if (dwExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    }
    auto* widget = new UIHostWidget(h, parentWidget, flags);
    h->widget = widget;
    if (!parentWidget) widget->installEventFilter(showTracker());
    widget->setWindowTitle(uiqt::ToQ(h->title));
    int w = (cx == CW_USEDEFAULT || cx <= 0) ? 800 : cx;
    int hgt = (cy == CW_USEDEFAULT || cy <= 0) ? 600 : cy;
    if (x == CW_USEDEFAULT || y == CW_USEDEFAULT) {
        QScreen* s = QGuiApplication::primaryScreen();
        QRect avail = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
        widget->setGeometry(avail.left() + (avail.width() - w) / 2, avail.top() + (avail.height() - hgt) / 2, w, hgt);
    } else {
        widget->setGeometry(x, y, w, hgt);
    }
    m_hWnd = h;
    uihost::Register(h);
    if (uihost::Deliver(h, WM_CREATE, 0, 0) == -1) {
        DestroyWindowNow();
        return nullptr;
    }
    if (!uihost::IsLive(h)) return nullptr;
    // A top-level window created with a parent is owned by it.
    if (h->parent && !(dwStyle & WS_CHILD)) {
        HWND owner = h->parent;
        h->parent = nullptr;
        SetOwner(owner);
    }
    // Every window gets one size report right after creation.
    widget->ReportSize(true);
    if (uihost::IsLive(h) && (dwStyle & WS_VISIBLE)) widget->show();
    return uihost::IsLive(h) ? h : nullptr;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus)
{
    if (!uihost::IsLive(m_hWnd) || !m_hWnd->widget) return;
    QWidget* w = m_hWnd->widget;
    if (!show) {
        w->hide();
        return;
    }
    if (m_hWnd->widget->IsMenu()) {
        // A menu is never activated: it holds the input while shown.
        w->show();
        w->raise();
        return;
    }
    if (takeFocus) CloseMenuWindows();
    if (!takeFocus) w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    w->show();
    w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (takeFocus) {
        w->raise();
        w->activateWindow();
    }
}

UINT CWindowWnd::ShowModal()
{
    HWND h = m_hWnd;
    if (!uihost::IsLive(h)) return 0;
    HWND owner = h->parent;
    if (uihost::IsLive(owner)) EnableWindow(owner, FALSE);
    ShowWindow(true, true);
    QEventLoop loop;
    h->modalLoop = &loop;
    if (uihost::IsLive(h)) loop.exec();
    h->modalLoop = nullptr;
    if (uihost::IsLive(owner)) {
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
    return h->modalResult;  // the handle record outlives the window object
}

void CWindowWnd::Close(UINT nRet)
{
    if (!uihost::IsLive(m_hWnd)) return;
    m_nModalResult = nRet;
    m_hWnd->modalResult = nRet;
    // As a request: the close runs after the caller's handler returned.
    ::PostMessageW(m_hWnd, WM_CLOSE, nRet, 0);
}

void CWindowWnd::CenterWindow()
{
    if (!uihost::IsLive(m_hWnd) || !m_hWnd->widget) return;
    QWidget* w = m_hWnd->widget;
    QRect area;
    HWND owner = m_hWnd->parent;
    if (uihost::IsLive(owner) && owner->widget && owner->widget->isVisible() && !owner->widget->isMinimized()) {
        area = owner->widget->geometry();
    } else {
        QScreen* s = QGuiApplication::primaryScreen();
        area = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
    }
    int x = area.left() + (area.width() - w->width()) / 2;
    int y = area.top() + (area.height() - w->height()) / 2;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect scr = s->availableGeometry();
        x = std::max(scr.left(), std::min(x, scr.right() + 1 - w->width()));
        y = std::max(scr.top(), std::min(y, scr.bottom() + 1 - w->height()));
    }
    w->move(x, y);
}

void CWindowWnd::SetIcon(UINT nRes)
{
    if (!uihost::IsLive(m_hWnd) || !m_hWnd->widget) return;
    QString path = uiqt::ToQ(CPaintManagerUI::GetResourcePath()) + QStringLiteral("icon_%1.png").arg(nRes);
    // Decoded as every other picture is (see CachedImage), not by QIcon's
    // own reader, which has every image plugin look at the file first.
    const QImage image = uiqt::CachedImage(path, 0);
    if (!image.isNull()) m_hWnd->widget->setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

HWND CWindowWnd::GetOwner() const
{
    if (!uihost::IsLive(m_hWnd) || (m_hWnd->style & WS_CHILD)) return nullptr;
    return uihost::IsLive(m_hWnd->parent) ? m_hWnd->parent : nullptr;
}

bool CWindowWnd::IsOwnerOf(HWND window) const
{
    int depth = 0;
    for (HWND o = window; o && uihost::IsLive(o) && !(o->style & WS_CHILD) && depth < 64; o = o->parent, ++depth)
        if (o->parent == m_hWnd && m_hWnd) return true;
    return false;
}

void CWindowWnd::SetOwner(HWND owner)
{
    HWND h = m_hWnd;
    if (!uihost::IsLive(h) || !h->widget || (h->style & WS_CHILD)) return;
    if (owner == h || !uihost::IsLive(owner) || !owner->widget || (owner->style & WS_CHILD)) owner = nullptr;
    // Owners never form a ring (each would stay above the other): a window
    // of the new owner's line that this one owns is owned no more.
    int depth = 0;
    for (HWND o = owner; o && uihost::IsLive(o) && depth < 64; o = o->parent, ++depth) {
        if (o->parent == h && o->wnd) {
            o->wnd->SetOwner(nullptr);
            break;
        }
    }
    const QWindow* current = h->widget->windowHandle() ? h->widget->windowHandle()->transientParent() : nullptr;
    const QWindow* wanted = owner ? owner->widget->windowHandle() : nullptr;
    if (owner == GetOwner() && (!owner || (wanted && current == wanted))) return;
    h->parent = owner;
    QWidget* w = h->widget;
    // A dialog: the window system keeps a dialog above the window it is
    // transient for. The type is set once, while the window is hidden.
    if (owner && w->windowType() != Qt::Dialog) {
        const bool shown = w->isVisible();
        const QRect place = w->geometry();
        w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        w->setGeometry(place);
        if (shown) w->show();
    }
    w->winId();
    QWidget* ownerWidget = owner ? owner->widget : nullptr;
    if (ownerWidget) ownerWidget->winId();
    if (QWindow* window = w->windowHandle())
        window->setTransientParent(ownerWidget ? ownerWidget->windowHandle() : nullptr);
    // The window system reads the owner when the window is shown; a shown
    // window is told now.
    if (w->isVisible()) SetTransientForNow(w, ownerWidget);
}

HWND CWindowWnd::LastActiveWindow()
{
    if (IsOwnerCandidate(g_lastActive)) return g_lastActive;
    // None held the keyboard yet (a compositor that activated none of them,
    // as a headless Wayland one does): the window on screen that was shown
    // last.
    g_shownOrder.erase(std::remove_if(g_shownOrder.begin(), g_shownOrder.end(),
                                      [](HWND h) { return !IsOwnerCandidate(h); }),
                       g_shownOrder.end());
    for (auto it = g_shownOrder.rbegin(); it != g_shownOrder.rend(); ++it)
        if ((*it)->widget->isVisible()) return *it;
    return nullptr;
}

void CWindowWnd::ResizeClient(int cx, int cy)
{
    if (!uihost::IsLive(m_hWnd) || !m_hWnd->widget) return;
    QWidget* w = m_hWnd->widget;
    w->resize(cx < 0 ? w->width() : cx, cy < 0 ? w->height() : cy);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageW(m_hWnd, uMsg, wParam, lParam) != FALSE;
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM)
{
    switch (uMsg) {
    case WM_CLOSE:
        DestroyWindowNow();
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == static_cast<WPARAM>(HTCAPTION) && uihost::IsLive(m_hWnd) && m_hWnd->widget) {
            QWidget* w = m_hWnd->widget;
            if (w->isMaximized()) w->showNormal();
            else w->showMaximized();
        }
        return 0;
    default:
        return 0;
    }
}

void CWindowWnd::DestroyWindowNow() { TearDown(true); }

void CWindowWnd::TearDown(bool notify)
{
    HWND h = m_hWnd;
    if (!uihost::IsLive(h)) return;
    // Child windows live inside this one: they go first.
    for (HWND child : uihost::ChildWindows(h))
        if (uihost::IsLive(child) && child->wnd) child->wnd->DestroyWindowNow();
    if (!uihost::IsLive(h)) return;
    if (notify) {
        uihost::Deliver(h, WM_DESTROY, 0, 0);
        if (!uihost::IsLive(h)) return;
        // End editing while the host still exists (the edit lies on it).
        if (h->pm) h->pm->SetFocus(nullptr);
    }
    uihost::Unregister(h);
    h->wnd = nullptr;
    if (h->widget) {
        h->widget->Detach();
        h->widget->hide();
        h->widget->deleteLater();
        h->widget = nullptr;
    }
    if (h->modalLoop) h->modalLoop->quit();
    m_hWnd = nullptr;
    if (notify) OnFinalMessage(h);
}

// --- WindowImplBase ---

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase()
{
    // The tree goes with m_pm; stop input to this object first.
    if (m_hWnd && uihost::IsLive(m_hWnd)) {
        m_pm.SetFocus(nullptr);
        m_hWnd->pm = nullptr;
    }
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam)
{
    if (wParam == static_cast<WPARAM>(VK_ESCAPE)) {
        // Esc closes at once, after the window's own key rules ran.
        if (uihost::IsLive(m_hWnd)) {
            m_nModalResult = IDCANCEL;
            m_hWnd->modalResult = IDCANCEL;
            uihost::Deliver(m_hWnd, WM_CLOSE, IDCANCEL, 0);
        }
        return TRUE;
    }
    return FALSE;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) { bHandled = FALSE; return 0; }

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    bHandled = TRUE;
    POINT pt = MakePoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    ScreenToClient(m_hWnd, &pt);
    RECT rcClient;
    GetClientRect(m_hWnd, &rcClient);
    if (!IsZoomed(m_hWnd)) {
        const RECT& box = m_pm.GetSizeBox();
        bool left = pt.x < rcClient.left + box.left;
        bool right = pt.x >= rcClient.right - box.right;
        bool top = pt.y < rcClient.top + box.top;
        bool bottom = pt.y >= rcClient.bottom - box.bottom;
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    const RECT& cap = m_pm.GetCaptionRect();
    if (pt.x >= rcClient.left + cap.left && pt.x < rcClient.right - cap.right && pt.y >= cap.top && pt.y < cap.bottom) {
        CControlUI* c = m_pm.FindControl(pt);
        if (c && !c->GetInterface(L"Button") && !c->GetInterface(L"Option") && !c->GetInterface(L"Edit") &&
            !c->GetInterface(L"RichEdit") && !c->GetInterface(L"ScrollBar"))
            return HTCAPTION;
    }
    return HTCLIENT;
}

namespace {
// "res\\" or "res/" names the folder beside the executable; the source
// tree's copy serves tests.
CDuiString ResolveSkinFile(const CDuiString& folder, const CDuiString& file)
{
    if (!file.empty() && file[0] == L'/') return file;
    std::wstring f = folder;
    for (auto& c : f)
        if (c == L'\\') c = L'/';
    if (!f.empty() && f.back() != L'/') f.push_back(L'/');
    QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + uiqt::ToQ(f + file);
    if (QFileInfo::exists(beside)) return CDuiString(beside.toStdWString());
    std::wstring res = CPaintManagerUI::GetResourcePath();
    if (f == L"res/" || f.empty()) return CDuiString(res + file);
    // A sub-folder of the resource folder.
    if (f.rfind(L"res/", 0) == 0) return CDuiString(res + f.substr(4) + file);
    return CDuiString(res + f + file);
}
}  // namespace

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    bHandled = TRUE;
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    CDuiString path = ResolveSkinFile(GetSkinFolder(), GetSkinFile());
    CControlUI* root = builder.Create(path.c_str(), &m_pm);
    if (!root) {
        // A window without its skin still works: an empty root "layout".
        auto* layout = new CVerticalLayoutUI();
        layout->SetName(L"layout");
        root = layout;
    }
    m_pm.AttachDialog(root);
    SIZE init = m_pm.GetInitSize();
    if (init.cx > 0 && init.cy > 0) ResizeClient(static_cast<int>(init.cx), static_cast<int>(init.cy));
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lRes = 0;
    BOOL bHandled = TRUE;
    switch (uMsg) {
    case WM_CREATE: lRes = OnCreate(uMsg, wParam, lParam, bHandled); break;
    case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
    case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
    case WM_NCHITTEST: lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled); break;
    case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
    case WM_CHAR: lRes = OnChar(uMsg, wParam, lParam, bHandled); break;
    case WM_KEYDOWN: lRes = OnKeyDown(uMsg, wParam, lParam, bHandled); break;
    case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONDOWN: lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONUP: lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEMOVE: lRes = OnMouseMove(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEWHEEL: lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled); break;
    default: bHandled = FALSE; break;
    }
    if (bHandled) return lRes;
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;
    if (!uihost::IsLive(m_hWnd)) return 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    if (uMsg == WM_KEYDOWN && ResponseDefaultKeyEvent(wParam)) return 0;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}
