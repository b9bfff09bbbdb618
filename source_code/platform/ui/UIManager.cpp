/*
 * Runs one window's control tree: it holds the root, the focused, hovered and pressed controls,
 * per-control timers and a font table, and turns window messages into control events. Layout is
 * lazy: NeedUpdate and NeedLayoutOfChanges only set flags and request a repaint, and UpdateLayout
 * runs before painting and hit-testing. Event dispatches are bracketed by EnterDispatch and
 * LeaveDispatch, and controls queued with AddDelayedCleanup are deleted only when that depth is
 * zero, so a handler can remove controls still on the call stack. Init binds the window that
 * GetHost needs, AttachDialog sets the tree, and a mutex-guarded resource path is shared by all
 * managers.
 */
#include "platform/ui/UIManager.h"

#include "platform/ui/UIDesktopScale.h"
#include "platform/ui/UIWin32.h"

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIWin32.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTimer>

#include <algorithm>
#include <mutex>

// Timers of controls and the deferred cleanup run on this object, so they
// stop when the manager goes.
class UITimerHost : public QObject {
public:
    // The manager pointer is used only to bracket timer events with EnterDispatch and
    // LeaveDispatch.
    explicit UITimerHost(CPaintManagerUI* pm) : m_pm(pm) {}
    // Stops and deletes any timers still registered.
    ~UITimerHost() override { Clear(); }

    bool Set(CControlUI* c, UINT id, UINT ms)
    {
        // Setting an existing (control, id) pair replaces its timer, so an id never runs twice for
        // one control. The QTimer is parented to this host and repeats every ms milliseconds until
        // it is killed.
        Kill(c, id);
        auto* t = new QTimer(this);
        t->setInterval(static_cast<int>(ms));
        // The lambda captures the raw control pointer; Fire checks the map first, so a timeout
        // already queued for a killed pair does nothing.
        QObject::connect(t, &QTimer::timeout, this, [this, c, id]() { Fire(c, id); });
        m_timers[{c, id}] = t;
        t->start();
        return true;
    }
    bool Kill(CControlUI* c, UINT id)
    {
        auto it = m_timers.find({c, id});
        if (it == m_timers.end()) return false;
        it->second->stop();
        // Uses deleteLater because Kill can run inside this timer's own timeout, when a control
        // kills its timer from its timer event; deleting it there would destroy the timer during
        // its own signal.
        it->second->deleteLater();
        m_timers.erase(it);
        return true;
    }
    void KillAll(CControlUI* c)
    {
        // Uses erase's return value to keep walking while entries are removed, checking every
        // entry for the control.
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->first.first == c) {
                it->second->stop();
                it->second->deleteLater();
                it = m_timers.erase(it);
            } else {
                ++it;
            }
        }
    }
    void Clear()
    {
        // Deletes at once; it runs during the destruction of the manager and of this host.
        for (auto& kv : m_timers) {
            kv.second->stop();
            delete kv.second;
        }
        m_timers.clear();
    }
    bool Has(CControlUI* c, UINT id) const { return m_timers.count({c, id}) != 0; }

private:
    void Fire(CControlUI* c, UINT id)
    {
        if (!Has(c, id)) return;
        // The dispatch bracket keeps controls that the handler removes alive until the handler
        // returns, and LeaveDispatch then flushes them.
        m_pm->EnterDispatch();
        TEventUI ev;
        ev.Type = UIEVENT_TIMER;
        ev.pSender = c;
        ev.wParam = id;
        c->Event(ev);
        m_pm->LeaveDispatch();
    }

    CPaintManagerUI* m_pm;
    // Keyed by control and id, so two controls can use the same id independently.
    std::map<std::pair<CControlUI*, UINT>, QTimer*> m_timers;
};

namespace {

// Guards the process-wide resource path shared by every manager.
std::mutex g_resMutex;
std::wstring g_resourcePath;

std::wstring DefaultResourcePath()
{
    // Tried in order: a res folder beside the executable, the installed share folder (accepted
    // only if it has a png subfolder), the build-time folders when their macros are defined, and
    // finally the relative "res/".
    if (QCoreApplication::instance()) {
        QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/res/");
        if (QFileInfo(beside).isDir()) return beside.toStdWString();
        // Installed (cmake --install): bin/quillmere, share/quillmere/res.
        QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillmere/res/");
        // canonicalFilePath resolves the ".." but drops the trailing slash, which is added back.
        if (QFileInfo(installed + QStringLiteral("png")).isDir()) return QFileInfo(installed).canonicalFilePath().toStdWString() + L"/";
    }
#ifdef QM_RENDERED_RES_DIR
    // The build's skin folder: the skins with the pictures rendered from the
    // icon theme.
    QString rendered = QStringLiteral(QM_RENDERED_RES_DIR) + QStringLiteral("/");
    if (QFileInfo(rendered + QStringLiteral("png")).isDir()) return rendered.toStdWString();
#endif
#ifdef QM_SOURCE_DIR
    QString source = QStringLiteral(QM_SOURCE_DIR) + QStringLiteral("/res/");
    if (QFileInfo(source).isDir()) return source.toStdWString();
#endif
    // Relative to the working directory and returned without any check that it exists.
    return L"res/";
}

}  // namespace

namespace {

// Qt's own texts (file dialogs, standard buttons, edit menus) in Chinese
// like the rest of the program, whatever the system language; installed as
// soon as the application object exists.
void InstallQtTranslations()
{
    auto* app = QCoreApplication::instance();
    // Parented to the application object, which deletes it once installed; if the qt translation
    // for Chinese (China) is not found in Qt's translations folder, it is deleted here instead.
    auto* translator = new QTranslator(app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace

// Q_COREAPP_STARTUP_FUNCTION runs InstallQtTranslations from the QCoreApplication constructor, so
// no caller has to invoke it.
Q_COREAPP_STARTUP_FUNCTION(InstallQtTranslations)

void CPaintManagerUI::PrepareEnvironment()
{
    // One resolution for the client's windows and Qt's own dialogs: the
    // desktop's scale as the user set it (UIDesktopScale.h). Qt is told it
    // as its font resolution and scales nothing itself; the DPI index is
    // chosen from the same value.
    const int dpi = LayoutDpi(ReadDesktopScaleHints());
    // Qt reads these variables when the application object starts, so this must run before it is
    // constructed. The scale variables are removed so that none left in the user's environment
    // overrides the chosen dpi.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_FONT_DPI", QByteArray::number(dpi));
    for (const char* factor : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR"})
        qunsetenv(factor);
    // The same dpi value reaches the library's own sizing through SetDesktopDpi.
    SetDesktopDpi(dpi);
}

void CPaintManagerUI::SetResourcePath(const std::wstring& path)
{
    // Backslashes become slashes and a trailing slash is added, e.g. "C:\skins" becomes
    // "C:/skins/". An empty path stays empty, so GetResourcePath falls back to the default.
    std::lock_guard<std::mutex> lock(g_resMutex);
    g_resourcePath = path;
    for (auto& c : g_resourcePath)
        if (c == L'\\') c = L'/';
    if (!g_resourcePath.empty() && g_resourcePath.back() != L'/') g_resourcePath.push_back(L'/');
}

CDuiString CPaintManagerUI::GetResourcePath()
{
    std::lock_guard<std::mutex> lock(g_resMutex);
    // The default is computed on the first read and then cached under the same lock.
    if (g_resourcePath.empty()) g_resourcePath = DefaultResourcePath();
    return CDuiString(g_resourcePath);
}

// Timers and the deferred cleanup share this host object, which exists from construction, so
// SetTimer works before Init.
CPaintManagerUI::CPaintManagerUI() : m_timers(new UITimerHost(this))
{
    // A zero maximum is the value SetMaxInfo treats as unlimited.
    m_szMaxWindow = MakeSize(0, 0);
    // Used for any font id that AddFont never registered.
    m_defaultFont.sFontName = L"WenQuanYi Micro Hei";
    m_defaultFont.iSize = 14;
}

CPaintManagerUI::~CPaintManagerUI()
{
    // Timers go first so none of them fires into controls being deleted.
    m_timers->Clear();
    ++m_nDispatchDepth;  // nothing is flushed while the tree goes
    delete m_pRoot;
    m_pRoot = nullptr;
    // These pointed into the tree just deleted.
    m_pFocus = m_pEventHover = m_pEventClick = m_pEventRClick = nullptr;
    --m_nDispatchDepth;
    // Frees controls queued while the tree was being deleted, while the host object still exists.
    FlushDelayedCleanup();
    // Destroying the host also drops any posted cleanup or repaint callbacks, since the host is
    // their context object.
    m_timers.reset();
    // Detaches from the window only if it still points at this manager.
    if (m_hWnd && m_hWnd->pm == this) m_hWnd->pm = nullptr;
}

void CPaintManagerUI::Init(HWND hWnd)
{
    m_hWnd = hWnd;
    // The window keeps a back pointer to this manager; the destructor clears it.
    if (hWnd) hWnd->pm = this;
}

UIHostWidget* CPaintManagerUI::GetHost() const
{
    // Returns null once the window is gone, so resizing, cursor and repaint calls then do nothing.
    if (!m_hWnd || !uihost::IsLive(m_hWnd)) return nullptr;
    return m_hWnd->widget;
}

bool CPaintManagerUI::AttachDialog(CControlUI* root)
{
    if (!root) return false;
    // When the root is replaced, ReapObjects drops the input state and timers of each control in
    // the old tree, the tree is detached from the manager, and it is queued for delayed cleanup,
    // so a handler running inside it can return first.
    if (m_pRoot && m_pRoot != root) {
        CControlUI* old = m_pRoot;  // ReapObjects forgets the root pointer
        SetFocus(nullptr);
        old->ForEach([](CControlUI* c, void* pm) { static_cast<CPaintManagerUI*>(pm)->ReapObjects(c); }, this);
        old->SetManager(nullptr, nullptr, false);
        m_pFocus = m_pEventHover = m_pEventClick = m_pEventRClick = nullptr;
        AddDelayedCleanup(old);
    }
    // Attaching the same root again skips the teardown and just re-initialises and relayouts it.
    m_pRoot = root;
    InitControls(root, nullptr);
    NeedUpdate();
    return true;
}

void CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent)
{
    if (control) control->SetManager(this, parent, true);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR name) const
{
    return FindSubControlByName(m_pRoot, name);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, LPCTSTR name) const
{
    // The first control visited by ForEach with that name wins; later matches are ignored, though
    // ForEach still visits them.
    if (!parent || !name) return nullptr;
    struct Ctx {
        LPCTSTR name;
        CControlUI* found;
    } ctx{name, nullptr};
    parent->ForEach(
        [](CControlUI* c, void* d) {
            auto* x = static_cast<Ctx*>(d);
            if (!x->found && c->GetName() == x->name) x->found = c;
        },
        &ctx);
    return ctx.found;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt)
{
    // Brings the layout up to date first, so the hit test uses the positions the next paint will
    // show.
    UpdateLayout();
    return m_pRoot ? m_pRoot->FindControlAt(pt) : nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT pt)
{
    UpdateLayout();
    // A null parent searches from the root.
    if (!parent) return FindControl(pt);
    return parent->FindControlAt(pt);
}

namespace {
void CollectProxies(CControlUI* c, const RECT& rc, std::vector<CControlUI*>& out, bool isRoot)
{
    // Hidden controls are skipped with their whole subtrees. Only controls answering to "Option"
    // are collected, and never the starting control itself.
    if (!c->IsVisible()) return;
    if (!isRoot && c->GetInterface(L"Option")) {
        RECT r;
        if (IntersectRect(&r, &rc, &c->GetPos())) out.push_back(c);
    }
    // Any control answering to "Container" is walked into through its children.
    if (auto* container = static_cast<CContainerUI*>(c->GetInterface(L"Container"))) {
        for (CControlUI* child : container->GetChildren()) CollectProxies(child, rc, out, false);
    }
}
}  // namespace

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByRect(CControlUI* parent, const RECT& rc)
{
    UpdateLayout();
    std::vector<CControlUI*> out;
    // A null parent means the whole tree; with no root the result is empty.
    if (!parent) parent = m_pRoot;
    if (parent) CollectProxies(parent, rc, out, true);
    return out;
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapseMs)
{
    // Fails on a null control. m_timers is null only after the destructor's reset, and then every
    // timer call is ignored.
    if (!control || !m_timers) return false;
    return m_timers->Set(control, id, elapseMs);
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id)
{
    return m_timers && m_timers->Kill(control, id);
}

void CPaintManagerUI::KillTimer(CControlUI* control)
{
    if (m_timers) m_timers->KillAll(control);
}

bool CPaintManagerUI::HasTimer(CControlUI* control, UINT id) const
{
    return m_timers && m_timers->Has(control, id);
}

void CPaintManagerUI::SetFocus(CControlUI* control)
{
    if (control == m_pFocus) return;
    // Focus is refused to a control of another manager or one disabled in its tree, and the
    // current focus stays.
    if (control && (control->GetManager() != this || !control->IsEnabledInTree())) return;
    EnterDispatch();
    CControlUI* old = m_pFocus;
    m_pFocus = control;
    if (old) {
        // The kill-focus event names the new control (possibly null) as sender, so the old control
        // can see where focus went.
        old->m_bFocused = false;
        TEventUI ev;
        ev.Type = UIEVENT_KILLFOCUS;
        ev.pSender = control;
        old->Event(ev);
    }
    // The old control's handler may have moved the focus again.
    if (control && m_pFocus == control && control->GetManager() == this) {
        control->m_bFocused = true;
        TEventUI ev;
        ev.Type = UIEVENT_SETFOCUS;
        ev.pSender = control;
        control->Event(ev);
    }
    LeaveDispatch();
}

void CPaintManagerUI::SetMinInfo(int cx, int cy)
{
    // Stored even when no window is live, in which case nothing else happens.
    m_szMinWindow = MakeSize(cx, cy);
    if (UIHostWidget* w = GetHost()) w->setMinimumSize(cx, cy);
}

void CPaintManagerUI::SetMaxInfo(int cx, int cy)
{
    m_szMaxWindow = MakeSize(cx, cy);
    // Non-positive values mean no limit, e.g. SetMaxInfo(800, 0) caps the width at 800 and leaves
    // the height free.
    if (UIHostWidget* w = GetHost()) w->setMaximumSize(cx > 0 ? cx : QWIDGETSIZE_MAX, cy > 0 ? cy : QWIDGETSIZE_MAX);
}

SIZE CPaintManagerUI::GetClientSize() const
{
    if (UIHostWidget* w = GetHost()) return MakeSize(w->width(), w->height());
    // Without a live window, the initial window size is reported.
    return m_szInitWindowSize;
}

void CPaintManagerUI::AddFont(int id, const TFontInfo& info, bool isDefault)
{
    // Re-adding an id replaces its entry; isDefault also changes what unknown ids return.
    m_fonts[id] = info;
    if (isDefault) m_defaultFont = info;
}

const TFontInfo& CPaintManagerUI::GetFontInfo(int id) const
{
    auto it = m_fonts.find(id);
    // Unknown ids fall back to the default font; the returned reference stays valid until that
    // entry is replaced.
    return it != m_fonts.end() ? it->second : m_defaultFont;
}

void CPaintManagerUI::Invalidate()
{
    if (UIHostWidget* w = GetHost()) w->update();
}

void CPaintManagerUI::Invalidate(const RECT& rc)
{
    if (UIHostWidget* w = GetHost()) {
        if (m_bInPaint) return;  // the frame in progress covers it or a relayout follows
        // Grown by one pixel on each side, e.g. (10,10,20,20) becomes (9,9,21,21).
        w->update(uiqt::Rect(rc).adjusted(-1, -1, 1, 1));
    }
}

void CPaintManagerUI::NeedUpdate()
{
    // Requests made while a layout runs are ignored, so controls changing size inside SetPos
    // cannot start another layout.
    if (m_bInLayout) return;
    // Marks the next pass as a full layout rather than one that lays out changes only.
    m_bFullLayout = true;
    NeedLayoutOfChanges();
}

void CPaintManagerUI::NeedLayoutOfChanges()
{
    if (m_bInLayout) return;
    m_bUpdateNeeded = true;
    // No invalidate is sent during painting; Paint posts a repaint itself when a request arrived.
    if (!m_bInPaint) Invalidate();
}

void CPaintManagerUI::UpdateLayout()
{
    if (!m_bUpdateNeeded || !m_pRoot || m_bInLayout) return;
    m_bInLayout = true;
    m_bUpdateNeeded = false;
    // This flag is true only while the pass runs, and only when no NeedUpdate came since the last
    // layout.
    m_bLayingOutChanges = !m_bFullLayout;
    m_bFullLayout = false;
    SIZE sz = GetClientSize();
    // The root always spans the whole client area from (0,0).
    m_pRoot->SetPos(MakeRect(0, 0, sz.cx, sz.cy), false);
    m_bLayingOutChanges = false;
    m_bInLayout = false;
    // Containers that only moved left their children to follow when looked
    // at; the focused control follows now, so an open edit field moves with
    // its row.
    if (m_pFocus) (void)m_pFocus->GetPos();
}

void CPaintManagerUI::Paint(HDC hDC, const RECT& rcPaint)
{
    if (!m_pRoot) return;
    // Layout runs before painting so the frame uses current positions; m_bInPaint suppresses
    // Invalidate calls made from painting.
    UpdateLayout();
    m_bInPaint = true;
    // A paint hook may change sizes; that relayout waits for the next frame.
    m_pRoot->DoPaint(hDC, rcPaint);
    m_bInPaint = false;
    if (m_bUpdateNeeded) {
        // A relayout requested during painting gets a fresh frame on the next event loop pass; it
        // is dropped if the manager's host goes first.
        if (UIHostWidget* w = GetHost()) QTimer::singleShot(0, m_timers.get(), [w]() { w->update(); });
    }
}

void CPaintManagerUI::SendEvent(CControlUI* target, int type, POINT pt, WORD keyState, WPARAM wParam)
{
    // Events go only to controls of this manager; null and foreign targets are ignored.
    if (!target || target->GetManager() != this) return;
    TEventUI ev;
    ev.Type = type;
    ev.pSender = target;
    ev.ptMouse = pt;
    ev.wKeyState = keyState;
    ev.wParam = wParam;
    target->Event(ev);
}

bool CPaintManagerUI::IsInSubtree(CControlUI* control, CControlUI* root)
{
    // Walks up the parent chain, so a control counts as part of its own subtree.
    for (CControlUI* c = control; c; c = c->GetParent())
        if (c == root) return true;
    return false;
}

void CPaintManagerUI::SetHover(CControlUI* target, POINT pt, WORD keyState)
{
    // E.g. moving from a button inside panel P to a label in P sends a leave to the button and an
    // enter to the label; P and its ancestors get neither.
    if (target == m_pEventHover) return;
    std::vector<CControlUI*> oldChain, newChain;
    for (CControlUI* c = m_pEventHover; c; c = c->GetParent()) oldChain.push_back(c);
    for (CControlUI* c = target; c; c = c->GetParent()) newChain.push_back(c);
    // Set before any event is sent, so handlers already see the new hover.
    m_pEventHover = target;
    // Leave: innermost first, only controls the pointer really left.
    for (CControlUI* c : oldChain) {
        if (std::find(newChain.begin(), newChain.end(), c) != newChain.end()) continue;
        SendEvent(c, UIEVENT_MOUSELEAVE, pt, keyState);
    }
    // Enter: outermost first.
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
        if (std::find(oldChain.begin(), oldChain.end(), *it) != oldChain.end()) continue;
        SendEvent(*it, UIEVENT_MOUSEENTER, pt, keyState);
    }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes)
{
    // Returns false for messages other handlers should still see; handled mouse messages return
    // true.
    lRes = 0;
    switch (uMsg) {
    case WM_SIZE:
        // A size change only marks a full layout, which happens on the next paint or hit test.
        NeedUpdate();
        return false;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSELEAVE:
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN: {
        // Keyboard messages go only to the focused control and are dropped while it is disabled in
        // its tree; chKey is wParam cut to TCHAR.
        if (!m_pFocus || !m_pFocus->IsEnabledInTree()) return false;
        EnterDispatch();
        TEventUI ev;
        ev.Type = uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : uMsg == WM_KEYUP ? UIEVENT_KEYUP : uMsg == WM_CHAR ? UIEVENT_CHAR : UIEVENT_SYSKEY;
        ev.pSender = m_pFocus;
        ev.chKey = static_cast<TCHAR>(wParam);
        ev.wParam = wParam;
        ev.lParam = lParam;
        m_pFocus->Event(ev);
        LeaveDispatch();
        return false;
    }
    default:
        return false;
    }
    // Mouse messages need a root; one dispatch bracket covers every handler run for this message.
    if (!m_pRoot) return false;
    EnterDispatch();
    POINT pt = MakePoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    WORD keyState = static_cast<WORD>(LOWORD(wParam));
    switch (uMsg) {
    case WM_MOUSEMOVE: {
        m_ptLastMouse = pt;
        CControlUI* hit = FindControl(pt);
        SetHover(hit, pt, keyState);
        // While the left button is held, moves go to the pressed control even outside it.
        CControlUI* target = m_pEventClick ? m_pEventClick : hit;
        // Resets to arrow before each move so a handler can ask for another shape; the widget
        // changes only when the shape differs, and the request indexes the four-entry kShapes
        // table.
        m_cursorRequest = CURSOR_ARROW;
        SendEvent(target, UIEVENT_MOUSEMOVE, pt, keyState);
        if (m_cursorRequest != m_cursorShown) {
            m_cursorShown = m_cursorRequest;
            static const Qt::CursorShape kShapes[] = {Qt::ArrowCursor, Qt::SplitHCursor, Qt::SplitVCursor, Qt::PointingHandCursor};
            if (UIHostWidget* w = GetHost()) w->SetCursorShape(kShapes[m_cursorShown]);
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        m_ptLastMouse = pt;
        CControlUI* hit = FindControl(pt);
        SetHover(hit, pt, keyState);
        if (!hit) break;
        // Remembered before focus moves, so a focus handler that removes the control clears
        // m_pEventClick through ReapObjects.
        m_pEventClick = hit;
        // Clicking a disabled control clears the focus.
        if (hit->IsEnabledInTree()) SetFocus(hit);
        else SetFocus(nullptr);
        // A focus handler may have taken the control out of the tree.
        if (m_pEventClick != hit) break;
        SendEvent(hit, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, keyState);
        break;
    }
    case WM_LBUTTONUP: {
        m_ptLastMouse = pt;
        CControlUI* target = m_pEventClick;
        // Cleared before the event so handlers see no pressed control; a null target is ignored.
        m_pEventClick = nullptr;
        SendEvent(target, UIEVENT_BUTTONUP, pt, keyState);
        // The hover may have changed while the button was held.
        SetHover(FindControl(pt), pt, keyState);
        break;
    }
    case WM_RBUTTONDOWN: {
        CControlUI* hit = FindControl(pt);
        SetHover(hit, pt, keyState);
        if (!hit) break;
        m_pEventRClick = hit;
        // Unlike the left button, right-clicking a disabled control leaves the focus as it is.
        if (hit->IsEnabledInTree()) SetFocus(hit);
        if (m_pEventRClick != hit) break;
        SendEvent(hit, UIEVENT_RBUTTONDOWN, pt, keyState);
        break;
    }
    case WM_RBUTTONUP: {
        CControlUI* target = m_pEventRClick;
        m_pEventRClick = nullptr;
        // The right button's release becomes a context-menu event for the control pressed,
        // wherever the pointer is now.
        SendEvent(target, UIEVENT_CONTEXTMENU, pt, keyState);
        break;
    }
    case WM_MOUSEWHEEL: {
        POINT cp = pt;
        // Wheel positions arrive in screen coordinates and are converted before the hit test.
        if (m_hWnd) ScreenToClient(m_hWnd, &cp);
        CControlUI* hit = FindControl(cp);
        short delta = GET_WHEEL_DELTA_WPARAM(wParam);
        TEventUI ev;
        if (hit) {
            ev.Type = UIEVENT_SCROLLWHEEL;
            ev.pSender = hit;
            ev.ptMouse = cp;
            ev.wKeyState = keyState;
            // Only the direction becomes a line step; the raw delta goes in lParam, e.g. 120 gives
            // SB_LINEUP with lParam 120.
            ev.wParam = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
            ev.lParam = delta;
            hit->Event(ev);
        }
        break;
    }
    case WM_MOUSELEAVE:
        // While the left button is held, the hover stays, so dragging outside the window keeps it.
        if (!m_pEventClick) SetHover(nullptr, m_ptLastMouse, 0);
        break;
    default:
        break;
    }
    LeaveDispatch();
    return true;
}

void CPaintManagerUI::ForgetInput(CControlUI* subtree)
{
    if (!subtree) return;
    // Unlike ReapObjects, this sends the normal focus and hover events, with the hover moving to
    // the subtree's parent.
    if (m_pFocus && IsInSubtree(m_pFocus, subtree)) SetFocus(nullptr);
    if (m_pEventClick && IsInSubtree(m_pEventClick, subtree)) m_pEventClick = nullptr;
    if (m_pEventRClick && IsInSubtree(m_pEventRClick, subtree)) m_pEventRClick = nullptr;
    if (m_pEventHover && IsInSubtree(m_pEventHover, subtree)) {
        EnterDispatch();
        SetHover(subtree->GetParent(), m_ptLastMouse, 0);
        LeaveDispatch();
    }
}

void CPaintManagerUI::ForgetFocus(CControlUI* subtree)
{
    if (subtree && m_pFocus && IsInSubtree(m_pFocus, subtree)) SetFocus(nullptr);
}

void CPaintManagerUI::ReapObjects(CControlUI* control)
{
    if (!control) return;
    // Retargets state without sending events, since the control is about to go; the hover moves to
    // its parent.
    if (m_pEventHover && IsInSubtree(m_pEventHover, control)) m_pEventHover = control->GetParent();
    if (m_pEventClick && IsInSubtree(m_pEventClick, control)) m_pEventClick = nullptr;
    if (m_pEventRClick && IsInSubtree(m_pEventRClick, control)) m_pEventRClick = nullptr;
    if (m_pFocus && IsInSubtree(m_pFocus, control)) {
        m_pFocus->m_bFocused = false;
        m_pFocus = nullptr;
    }
    // Kills the timers of this control only; AttachDialog applies ReapObjects to every control of
    // a tree through ForEach.
    KillTimer(control);
    if (m_pRoot == control) m_pRoot = nullptr;
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* control)
{
    if (!control) return;
    m_delayedCleanup.push_back(control);
    // One pass of the event loop takes them all: thousands of rows removed
    // at once post one flush.
    if (m_nDispatchDepth == 0 && m_timers && !m_cleanupPosted) {
        // The posted flush still waits if a dispatch is open when it runs; LeaveDispatch flushes
        // once the depth returns to zero.
        m_cleanupPosted = true;
        QTimer::singleShot(0, m_timers.get(), [this]() {
            m_cleanupPosted = false;
            if (m_nDispatchDepth == 0) FlushDelayedCleanup();
        });
    }
}

void CPaintManagerUI::LeaveDispatch()
{
    // The depth never goes below zero; unmatched calls are ignored.
    if (m_nDispatchDepth > 0) --m_nDispatchDepth;
    if (m_nDispatchDepth == 0 && !m_delayedCleanup.empty()) FlushDelayedCleanup();
}

void CPaintManagerUI::FlushDelayedCleanup()
{
    // Loops because deleting a control can queue more. Each pass swaps the queue out first, so new
    // entries land in a fresh vector and the next pass takes them.
    while (!m_delayedCleanup.empty()) {
        std::vector<CControlUI*> batch;
        batch.swap(m_delayedCleanup);
        for (CControlUI* c : batch) delete c;
    }
}
