// Top-level windows. CWindowWnd is one frameless host window whose input,
// size changes and close requests arrive as window messages in
// HandleMessage. WindowImplBase adds a paint manager, builds the tree from a
// skin file on WM_CREATE and gives the default key, close, caption and size
// box behaviour.
#pragma once

#include "platform/ui/UIManager.h"

class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // Creates the window and sends WM_CREATE then one WM_SIZE
    // (SIZE_RESTORED). CW_USEDEFAULT gives a default size and position.
    // Styles read: WS_VISIBLE (shown at once), WS_POPUP with
    // WS_EX_TOOLWINDOW / WS_EX_TOPMOST (tool window without taskbar
    // entry, kept on top), WS_CHILD (a native child of the parent).
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle,
                int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT,
                int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);
    void ShowWindow(bool show = true, bool takeFocus = true);
    // Runs a nested loop until the window is closed; returns Close's code.
    UINT ShowModal();
    // Asks the window to close (WM_CLOSE, which the handler may refuse).
    void Close(UINT nRet = IDOK);
    void CenterWindow();
    void SetIcon(UINT nRes);
    // Makes this top-level window a dialog of `owner`, another top-level
    // window: the window system keeps it above its owner (transient for
    // it). Null, the window itself or a child window leave no owner. When
    // the owner is (through its owners) owned by this window, that window
    // of its line loses its owner: owners never form a ring. A window
    // created with a parent that is not a child window is owned by it.
    void SetOwner(HWND owner);
    HWND GetOwner() const;
    // Whether `window` is owned by this one, directly or through its owners.
    bool IsOwnerOf(HWND window) const;
    // The top-level window the user worked in last (the one activated
    // last; pop-up menus and other tool windows do not count). When that
    // window is gone, or none was ever activated (a compositor that
    // activates none), the window on screen that was shown last; null when
    // none is.
    static HWND LastActiveWindow();
    void ResizeClient(int cx = -1, int cy = -1);

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

    virtual LPCTSTR GetWindowClassName() const = 0;
    virtual LPCTSTR GetSuperClassName() const { return nullptr; }
    virtual UINT GetClassStyle() const { return 0; }
    // The default handler: WM_CLOSE destroys the window, a double click on
    // the caption toggles maximise.
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Called after the window was destroyed; subclasses may delete this.
    virtual void OnFinalMessage(HWND hWnd) {}

    // Library internal: destroys the native window (WM_DESTROY, then
    // OnFinalMessage).
    void DestroyWindowNow();
    UINT GetModalResult() const { return m_nModalResult; }

protected:
    HWND m_hWnd = nullptr;
    UINT m_nModalResult = 0;

private:
    // Takes the native window down, its child windows first. `notify`: the
    // subclass still lives and hears of it (WM_DESTROY, OnFinalMessage);
    // from the destructor it does not.
    void TearDown(bool notify);
};

class WindowImplBase : public CWindowWnd {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    CPaintManagerUI& GetPaintManager() { return m_pm; }

    virtual void InitWindow() {}
    virtual void Notify() {}
    virtual void OnClick() {}
    // Skin folder (e.g. "res\\" or "res/", resolved beside the executable)
    // and the skin file in it.
    virtual CDuiString GetSkinFolder() = 0;
    virtual CDuiString GetSkinFile() = 0;
    LPCTSTR GetWindowClassName() const override = 0;
    // VK_ESCAPE closes the window; VK_RETURN does nothing by default.
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

    // Message handlers; each sets bHandled to say whether it consumed the
    // message. Unhandled messages go to HandleCustomMessage, then to the
    // paint manager, then to CWindowWnd::HandleMessage.
    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnChar(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

protected:
    CPaintManagerUI m_pm;
};

// Builds a control tree from a skin file (or XML text) and applies the
// window element's settings and fonts to the manager.
class CDialogBuilder {
public:
    // Skins nesting controls deeper than this are refused (layout, painting
    // and destruction recurse once per level).
    static constexpr int kMaxDepth = 200;
    // file: a name inside the resource folder, or an absolute path.
    CControlUI* Create(LPCTSTR file, CPaintManagerUI* manager, CControlUI* parent = nullptr);
    CControlUI* CreateFromText(const std::string& xmlUtf8, CPaintManagerUI* manager, CControlUI* parent = nullptr);
    // Why the last Create returned null ("" on success).
    const std::wstring& GetLastError() const { return m_error; }
    // A control for an element name ("VerticalLayout", "Label", ...).
    static CControlUI* CreateControl(const std::wstring& className);

private:
    std::wstring m_error;
};
