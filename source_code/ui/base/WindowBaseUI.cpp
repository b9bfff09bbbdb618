/*
 * Base of the program's windows. It maps the screen DPI to a scale index for skins and keeps one
 * hidden measuring window per index. It creates windows hidden with a root style, shows dialogs
 * owned by the window they were opened from, and posts the tray icon. HandleMessage tracks Ctrl,
 * Shift and Alt in member flags that dispatchKey reads and clears, turning key messages into OnKey
 * calls. It also swallows flagged closes and reports sizes and window states before the library
 * sees each message. The non-client hit test makes chosen controls drag the window like a caption.
 */
#include "ui/base/WindowBaseUI.h"

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIWin32.h"
#include "ui/base/DropHelper.h"

#include "platform/ui/UITray.h"

#include <algorithm>

// The two axes are averaged, and each full 24 dpi above 96 adds 0.25 scale. 96 gives 1.0 and index
// 1, 120 gives 1.25 and still index 1, and 144 gives 1.5 and index 2.
int dpiScaleIndexFor(int dpiX, int dpiY)
{
    int avg = static_cast<int>((static_cast<float>(dpiX) + static_cast<float>(dpiY)) / 2.0f);
    // Integer division truncates, so 119 dpi gives k 0. Below 96, k goes negative and the scale is
    // raised back to 1.0, which gives index 1.
    int k = (avg - 96) / 24;
    double scale = 1.0 + 0.25 * k;
    if (scale < 1.0) scale = 1.0;
    if (scale <= 1.25) return 1;
    if (scale <= 1.5) return 2;
    if (scale <= 1.75) return 3;
    if (scale <= 2.0) return 4;
    if (scale <= 2.25) return 5;
    if (scale <= 2.5) return 6;
    if (scale <= 2.75) return 7;
    if (scale <= 3.0) return 8;
    if (scale <= 3.5) return 9;
    return 8;
}

int getDpiScaleIndex()
{
    // The screen DC gives the system's logical DPI, one value for all monitors.
    void* dc = GetDC(nullptr);
    int x = GetDeviceCaps(dc, LOGPIXELSX);
    int y = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpiScaleIndexFor(x, y);
}

const wchar_t* skinFileForDpiIndex(int index)
{
    static const wchar_t* const kSkins[9] = {
        L"commonui_1.25.xml", L"commonui_1.5.xml", L"commonui_1.75.xml",
        L"commonui_2.0.xml",  L"commonui_2.25.xml", L"commonui_2.5.xml",
        L"commonui_2.75.xml", L"commonui_3.0.xml", L"commonui_3.5.xml",
    };
    return dpiValueAt(kSkins, index);
}

WindowBaseUI* getTextMeasureWindow()
{
    // One hidden window per DPI index, each with that index's skin and
    // fonts; they live until the process ends (labels are measured up to
    // the end).
    static WindowBaseUI* windows[9] = {};
    // The clamp keeps windows[index - 1] inside the array whatever the index is.
    const int index = std::clamp(getDpiScaleIndex(), 1, 9);
    WindowBaseUI*& window = windows[index - 1];
    if (!window) {
        window = new WindowBaseUI();
        // Created non-resizable with no parent and hidden at once. This window is never shown.
        window->create(L"", false, nullptr);
        ShowWindow(window->GetHWND(), SW_HIDE);
    }
    return window;
}

namespace {
void bringToFront(HWND h)
{
    SetForegroundWindow(h);
    BringWindowToTop(h);
    SwitchToThisWindow(h, TRUE);
}
}  // namespace

// Matches a top-level window by exact title. SW_SHOWNORMAL also restores a minimized one. False
// means no such window exists.
bool activateRunningInstance(const std::wstring& title)
{
    HWND h = FindWindowW(nullptr, title.c_str());
    if (!h) return false;
    ShowWindow(h, SW_SHOWNORMAL);
    bringToFront(h);
    return true;
}

WindowBaseUI::WindowBaseUI()
{
    dropHelper = new DropHelper(this);
}

WindowBaseUI::~WindowBaseUI()
{
    delete dropHelper;
    dropHelper = nullptr;
}

void WindowBaseUI::create(const std::wstring& title, bool resizable_, HWND parent)
{
    // Created hidden; owners show the window later.
    Create(parent, title.c_str(), WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, WS_EX_STATICEDGE,
           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    if (GetHWND()) ::ShowWindow(GetHWND(), SW_HIDE);
    // A resizable window gets a 5-px sizing border on each side.
    if (resizable_) m_pm.SetSizeBox(MakeRect(5, 5, 5, 5));
    resizable = resizable_;
    // Fixed-size windows without a parent are treated as dialogs, which showAndActivate attaches
    // to their opener.
    ownedByOpener = !resizable_ && !parent;
    auto* root = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"layout"));
    if (!root) return;
    // Only the window with exactly this title gets a black, borderless root that overlaps the
    // frame by 1 px. Every other window gets white with a 1-px grey border.
    if (title == L"视频播放器") {
        root->SetBkColor(0xFF000000);
        root->SetBorderSize(0);
        root->SetBorderColor(0xFF000000);
        root->SetInset(MakeRect(-1, -1, -1, -1));
    } else {
        root->SetBkColor(0xFFFFFFFF);
        root->SetBorderSize(1);
        root->SetBorderColor(0xFF535353);
        root->SetInset(MakeRect(1, 1, 1, 1));
    }
}

void WindowBaseUI::showAndActivate()
{
    HWND h = GetHWND();
    if (!h) return;
    if (ownedByOpener && !GetOwner()) {
        // A dialog no window claimed: it belongs to the window the user
        // opened it from.
        HWND opener = CWindowWnd::LastActiveWindow();
        // The owner is set once, never to the window itself, and never to a window this one
        // already owns, which would make an ownership cycle.
        if (opener && opener != h && !IsOwnerOf(opener)) SetOwner(opener);
    }
    ::ShowWindow(h, maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    bringToFront(h);
}

int WindowBaseUI::measureTextWidth(CLabelUI* label)
{
    if (!label) return 0;
    CDuiString text = label->GetText();
    if (text.empty()) return 0;
    // A label already in a window is measured with that window's fonts (the
    // skin it is drawn with); others with this window's.
    CPaintManagerUI* pm = label->GetManager() ? label->GetManager() : &m_pm;
    return static_cast<int>(CRenderEngine::GetTextSize(nullptr, pm, text.c_str(), label->GetFont(),
                                                       label->GetTextStyle()).cx);
}

// The icon is loaded at small-icon size and destroyed once the shell call returns. With add false,
// the icon is removed instead.
bool WindowBaseUI::setTrayIcon(UINT iconId, const std::wstring& tip, bool add)
{
    NOTIFYICONDATAW data;
    data.hWnd = GetHWND();
    data.uID = 0;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    data.uCallbackMessage = static_cast<UINT>(TRAY_ICON_MESSAGE);
    data.hIcon = LoadIconImage(iconId, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    // The tip is cut to 127 characters plus the terminator. A 200-character tip keeps its first
    // 127.
    const size_t n = std::min<size_t>(tip.size(), 127);
    for (size_t i = 0; i < n; ++i) data.szTip[i] = tip[i];
    data.szTip[n] = 0;
    BOOL ok = Shell_NotifyIconW(add ? NIM_ADD : NIM_DELETE, &data);
    if (data.hIcon) DestroyIcon(data.hIcon);
    return ok != FALSE;
}

void WindowBaseUI::resizeAndCenter(int width, int height)
{
    HWND h = GetHWND();
    if (!h) return;
    // The window is first sized at the origin, then centred.
    MoveWindow(h, 0, 0, width, height, TRUE);
    CenterWindow();
}

CContainerUI* WindowBaseUI::createFixedFrame(const std::wstring& title, int width, int height)
{
    create(title, false, nullptr);
    SetIcon(101);
    resizeAndCenter(width, height);
    // Returns null when the skin has no "layout" control.
    return static_cast<CContainerUI*>(m_pm.FindControl(L"layout"));
}

void WindowBaseUI::dispatchKey(int key)
{
    // The flags are copied and cleared before OnKey, so a combination is reported once, and
    // nothing touches members after OnKey may have closed the window. A Ctrl+F5 followed by a bare
    // F5 reports no Ctrl the second time.
    bool ctrl = ctrlDown, shift = shiftDown, alt = altDown;
    ctrlDown = shiftDown = altDown = false;
    OnKey(key, ctrl, shift, alt);
}

namespace {
// Keys that Alt combinations dispatch (and whose release ends Alt).
bool isAltKey(int vk)
{
    if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_DELETE) return true;
    if (vk >= VK_LEFT && vk <= VK_DOWN) return true;
    if (vk >= '0' && vk <= '9') return true;
    if (vk >= 'A' && vk <= 'Z') return true;
    if (vk >= 97 && vk <= 123) return true;
    return false;
}
}  // namespace

LRESULT WindowBaseUI::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_NCLBUTTONDBLCLK:
        // A caption double-click on a fixed-size window is swallowed, so the window cannot be
        // maximized.
        if (!resizable) return 0;
        break;
    case WM_CLOSE:
        // A close arriving while escapeHandled is set is swallowed once, and the flag is cleared.
        if (escapeHandled) {
            escapeHandled = false;
            return 0;
        }
        // A true OnCloseQuery consumes the close, so the window is not destroyed.
        if (OnCloseQuery()) return 0;
        break;
    case WM_KEYDOWN: {
        int vk = static_cast<int>(wParam);
        if (vk == VK_SHIFT) {
            shiftDown = true;
        } else if (vk == VK_CONTROL) {
            ctrlDown = true;
        } else if (vk == VK_ESCAPE) {
            // An Esc the window handled ends here: the library never turns
            // it into a close, so no later close can be swallowed by it.
            escapeHandled = false;
            if (OnEscape()) return 0;
        } else if ((vk >= VK_F1 && vk <= VK_F12) || vk == VK_DELETE || vk == VK_DECIMAL) {
            dispatchKey(vk);
            // OnKey may have destroyed the window, so the library must not handle the message.
            if (!IsWindow(GetHWND())) return 0;
        }
        break;
    }
    case WM_KEYUP: {
        int vk = static_cast<int>(wParam);
        if (vk == VK_SHIFT) shiftDown = false;
        else if (vk == VK_CONTROL) ctrlDown = false;
        break;
    }
    case WM_CHAR: {
        // Only control codes reach the key rules: printable characters are
        // text, and every key the rules need arrives as a key-down.
        unsigned ch = static_cast<unsigned>(wParam);
        if (ch >= 1 && ch <= 31) {
            // With Ctrl held, control codes map back to letter keys. Ctrl+A arrives as 1 and is
            // dispatched as 65, the key code of 'A'.
            int key = static_cast<int>(ch) + (ctrlDown ? 64 : 0);
            dispatchKey(key);
            if (!IsWindow(GetHWND())) return 0;
        }
        if (ch == 27) return 0;  // Esc was decided on its key-down
        break;
    }
    case WM_SYSKEYDOWN: {
        int vk = static_cast<int>(wParam);
        if (vk == VK_MENU) {
            altDown = true;
        } else if (isAltKey(vk)) {
            altDown = true;
            dispatchKey(vk);
            if (!IsWindow(GetHWND())) return 0;
        } else {
            // Any other system key reaches OnKey as key 0 with the held modifiers, and clears
            // them.
            dispatchKey(0);
            if (!IsWindow(GetHWND())) return 0;
        }
        break;
    }
    case WM_SYSKEYUP: {
        int vk = static_cast<int>(wParam);
        if (vk == VK_MENU || isAltKey(vk)) altDown = false;
        break;
    }
    case WM_SIZE: {
        // Size report first (skipping the first one), then the state.
        if (skipFirstSize) {
            skipFirstSize = false;
        } else if (!IsZoomed(GetHWND()) && !IsIconic(GetHWND())) {
            RECT rc;
            GetWindowRect(GetHWND(), &rc);
            OnSizeChanged(static_cast<int>(rc.right - rc.left), static_cast<int>(rc.bottom - rc.top));
        }
        if (wParam == SIZE_RESTORED) {
            maximized = false;
            // The first restore is likewise not reported.
            if (skipFirstRestore) skipFirstRestore = false;
            else OnRestored();
        } else if (wParam == SIZE_MINIMIZED) {
            OnMinimized();
        } else if (wParam == SIZE_MAXIMIZED) {
            maximized = true;
            OnMaximized();
        }
        break;
    }
    default:
        break;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowBaseUI::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    if (uMsg == static_cast<UINT>(TRAY_ICON_MESSAGE)) {
        // For the tray callback message, lParam carries the mouse message.
        switch (static_cast<UINT>(lParam)) {
        case WM_MOUSEMOVE: OnTrayMouseMove(); break;
        case WM_LBUTTONUP: OnTrayLButtonUp(); break;
        case WM_RBUTTONUP: OnTrayRButtonUp(); break;
        default: break;
        }
    }
    // Every custom message, tray callbacks included, also goes to OnCustomMessage.
    OnCustomMessage(uMsg, wParam, lParam);
    return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

LRESULT WindowBaseUI::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    // The size and state reports are made in HandleMessage, before the
    // library sees the message.
    return WindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
}

LRESULT WindowBaseUI::ResponseDefaultKeyEvent(WPARAM wParam)
{
    // Enter calls OnEnter, then the library's default handling still runs.
    if (wParam == VK_RETURN) OnEnter();
    return WindowImplBase::ResponseDefaultKeyEvent(wParam);
}

LRESULT WindowBaseUI::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    POINT pt = MakePoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    ScreenToClient(GetHWND(), &pt);
    RECT client;
    ::GetClientRect(GetHWND(), &client);
    const RECT& caption = m_pm.GetCaptionRect();
    // A 5-px strip at the left, right and top is left to the library for the sizing borders. A
    // point at client x 3 is never treated as caption.
    if (pt.x >= client.left + 5 && pt.x < client.right - 5 && pt.y >= caption.top + 5) {
        CControlUI* c = m_pm.FindControl(pt);
        CControlUI* root = m_pm.FindControl(L"layout");
        // Walks up from the control under the cursor. A control in nonCaptionControls, or any of
        // its ancestors, keeps normal clicks. Reaching captionControl, or the root when none is
        // set, makes the area drag the window.
        while (c) {
            if (nonCaptionControls.count(c)) break;
            if (c == captionControl || (!captionControl && c == root)) {
                bHandled = TRUE;
                return HTCAPTION;
            }
            c = c->GetParent();
        }
    }
    return WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled);
}
