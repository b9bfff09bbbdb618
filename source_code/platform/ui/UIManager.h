// CPaintManagerUI: owns the control tree of one window. It lays the tree
// out, paints it, turns the window's mouse and key messages into control
// events (hit test top-most first, bubbling, capture of the pressed
// control, exact enter/leave), and keeps timers, focus, fonts and the
// window's sizing information.
#pragma once

#include "platform/ui/UIControl.h"
#include "platform/ui/UIRender.h"

#include <map>
#include <memory>
#include <vector>

class UIHostWidget;
class UITimerHost;

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Process-wide resources.
    // Call before the application object exists: sizes are device pixels,
    // so Qt's own high-DPI scaling is turned off.
    static void PrepareEnvironment();
    static void SetInstance(void*) {}
    // The folder that relative skin and image names are resolved in
    // (with a trailing '/'). Default: "res/" beside the executable, else the
    // build's rendered skin folder, else the source tree's res/.
    static void SetResourcePath(const std::wstring& path);
    static CDuiString GetResourcePath();
    // Runs the message loop until PostQuitMessage; returns its code.
    static int MessageLoop();

    void Init(HWND hWnd);
    HWND GetPaintWindow() const { return m_hWnd; }

    // The root of the tree; the manager owns it.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_pRoot; }
    // Sets the manager on a control and its children and runs Init once.
    void InitControls(CControlUI* control, CControlUI* parent = nullptr);

    // Lookup.
    CControlUI* FindControl(LPCTSTR name) const;
    CControlUI* FindControl(POINT pt);
    CControlUI* FindSubControlByPoint(CControlUI* parent, POINT pt);
    CControlUI* FindSubControlByName(CControlUI* parent, LPCTSTR name) const;
    // The hit proxies (COptionUI) among parent's descendants whose
    // rectangle meets rc, in tree order.
    std::vector<CControlUI*> FindSubControlsByRect(CControlUI* parent, const RECT& rc);

    // Timers deliver UIEVENT_TIMER with wParam = id to the control; they die
    // with the control.
    bool SetTimer(CControlUI* control, UINT id, UINT elapseMs);
    bool KillTimer(CControlUI* control, UINT id);
    void KillTimer(CControlUI* control);
    bool HasTimer(CControlUI* control, UINT id) const;

    // Focus and capture.
    CControlUI* GetFocus() const { return m_pFocus; }
    void SetFocus(CControlUI* control);
    CControlUI* GetCapture() const { return m_pEventClick; }
    CControlUI* GetHover() const { return m_pEventHover; }

    // Mouse pointer shape; controls ask for one while handling a mouse move
    // (it falls back to the arrow on the next move).
    enum CursorShape { CURSOR_ARROW = 0, CURSOR_SIZEWE, CURSOR_SIZENS, CURSOR_HAND };
    void SetCursorShape(CursorShape shape) { m_cursorRequest = shape; }
    CursorShape GetCursorShape() const { return m_cursorShown; }

    // Window sizing information.
    void SetMinInfo(int cx, int cy);
    SIZE GetMinInfo() const { return m_szMinWindow; }
    void SetMaxInfo(int cx, int cy);
    SIZE GetMaxInfo() const { return m_szMaxWindow; }
    void SetInitSize(int cx, int cy) { m_szInitWindowSize = MakeSize(cx, cy); }
    SIZE GetInitSize() const { return m_szInitWindowSize; }
    void SetSizeBox(const RECT& rc) { m_rcSizeBox = rc; }
    const RECT& GetSizeBox() const { return m_rcSizeBox; }
    void SetCaptionRect(const RECT& rc) { m_rcCaption = rc; }
    const RECT& GetCaptionRect() const { return m_rcCaption; }
    SIZE GetClientSize() const;

    // Fonts by id; unknown ids give the default font.
    void AddFont(int id, const TFontInfo& info, bool isDefault = false);
    const TFontInfo& GetFontInfo(int id) const;
    const TFontInfo& GetDefaultFontInfo() const { return m_defaultFont; }
    void SetDefaultFont(const TFontInfo& info) { m_defaultFont = info; }
    DWORD GetDefaultDisabledColor() const { return 0xFFA7A6AA; }

    // Repainting and layout.
    void Invalidate();
    void Invalidate(const RECT& rc);
    // The next layout places every control again.
    void NeedUpdate();
    // Some containers noted a change of their children (controls call it):
    // the next layout visits only those and places only what moved.
    void NeedLayoutOfChanges();
    bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
    // Lays the tree out now when something asked for it.
    void UpdateLayout();
    // True inside a layout that places only what changed: a container whose
    // size and children did not change keeps its children where they are.
    bool IsLayingOutChanges() const { return m_bLayingOutChanges; }
    // Paints the whole tree (the host calls it with its painter context).
    void Paint(HDC hDC, const RECT& rcPaint);

    // Turns a window message into control events. True when handled.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // Called by a control that is destroyed or leaves the tree: forgets
    // every pointer to it (hover moves to its parent; capture, focus and
    // its timers go). Sends no events.
    void ReapObjects(CControlUI* control);
    // Before a subtree is hidden or removed: ends focus (KILLFOCUS),
    // capture and hover (MOUSELEAVE) inside it while it is still intact.
    void ForgetInput(CControlUI* subtree);
    // Before a subtree is disabled: ends the focus inside it (KILLFOCUS).
    void ForgetFocus(CControlUI* subtree);
    // True when control is root or lies below it.
    static bool IsInSubtree(CControlUI* control, CControlUI* root);
    // Removed controls are destroyed after the event in progress.
    void AddDelayedCleanup(CControlUI* control);

    // The host widget of the window (library internal).
    UIHostWidget* GetHost() const;

    // Nesting depth of event dispatch; delayed cleanup runs at depth 0.
    void EnterDispatch() { ++m_nDispatchDepth; }
    void LeaveDispatch();

private:
    void SetHover(CControlUI* control, POINT pt, WORD keyState);
    void FlushDelayedCleanup();
    void SendEvent(CControlUI* target, int type, POINT pt, WORD keyState, WPARAM wParam = 0);

    HWND m_hWnd = nullptr;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;  // left-button capture
    CControlUI* m_pEventRClick = nullptr;
    bool m_bUpdateNeeded = false;
    bool m_bFullLayout = false;
    bool m_bLayingOutChanges = false;
    bool m_bInPaint = false;
    bool m_bInLayout = false;
    int m_nDispatchDepth = 0;
    CursorShape m_cursorRequest = CURSOR_ARROW;
    CursorShape m_cursorShown = CURSOR_ARROW;
    POINT m_ptLastMouse;
    SIZE m_szMinWindow;
    SIZE m_szMaxWindow;
    SIZE m_szInitWindowSize;
    RECT m_rcSizeBox;
    RECT m_rcCaption;
    std::map<int, TFontInfo> m_fonts;
    TFontInfo m_defaultFont;
    std::vector<CControlUI*> m_delayedCleanup;
    bool m_cleanupPosted = false;  // a flush of m_delayedCleanup waits in the event loop
    std::unique_ptr<UITimerHost> m_timers;
};
