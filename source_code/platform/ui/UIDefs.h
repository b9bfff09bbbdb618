// Basic types, message numbers and key codes shared by the control library,
// the window host and every window of the client. Sizes are device pixels.
#pragma once

#include <cstdint>
#include <string>

// Win32-style names let control code keep the familiar signatures; WPARAM, LPARAM, LRESULT and
// UINT_PTR take the width of a pointer, so a pointer fits in each.
typedef std::uint32_t DWORD;  // same type as platform/win's DWORD
typedef unsigned int UINT;
typedef int BOOL;
typedef std::uint16_t WORD;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef std::uintptr_t UINT_PTR;
// Text is wide throughout: LPCTSTR is always a wchar_t pointer, matching the L"..." literals of
// the controls.
typedef const wchar_t* LPCTSTR;
typedef wchar_t TCHAR;

#ifndef TRUE
// Guarded so an earlier definition is kept.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// An opaque top-level window handle; valid until the window is destroyed.
struct HWND__;
typedef HWND__* HWND;
typedef void* HMENU;
// The paint context handed to DoPaint (wraps the host's painter).
struct HDC__;
typedef HDC__* HDC;

// Members start at zero, so a default RECT is empty by IsRectEmpty.
struct RECT {
    long left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
    long x = 0, y = 0;
};
struct SIZE {
    long cx = 0, cy = 0;
};

inline RECT MakeRect(long l, long t, long r, long b) { RECT rc; rc.left = l; rc.top = t; rc.right = r; rc.bottom = b; return rc; }
inline POINT MakePoint(long x, long y) { POINT p; p.x = x; p.y = y; return p; }
inline SIZE MakeSize(long cx, long cy) { SIZE s; s.cx = cx; s.cy = cy; return s; }
// Half-open: left and top are inside, right and bottom are not, so in MakeRect(0,0,10,10) the
// point (10,5) is outside.
inline bool PtInRect(const RECT* rc, POINT pt) { return pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom; }
// Zero-width, zero-height and inverted rects all count as empty.
inline bool IsRectEmpty(const RECT* rc) { return rc->right <= rc->left || rc->bottom <= rc->top; }
inline bool operator==(const RECT& a, const RECT& b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }
inline bool operator!=(const RECT& a, const RECT& b) { return !(a == b); }
// Intersection; false (and an empty out) when they do not meet.
inline bool IntersectRect(RECT* out, const RECT* a, const RECT* b)
{
    // The result is built in a local first, so out may be one of the inputs.
    RECT r;
    // Takes the larger left and top and the smaller right and bottom. Example: (0,0,10,10) with
    // (5,5,20,20) gives (5,5,10,10).
    r.left = a->left > b->left ? a->left : b->left;
    r.top = a->top > b->top ? a->top : b->top;
    r.right = a->right < b->right ? a->right : b->right;
    r.bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
    // Rects that only touch, such as (0,0,10,10) and (10,0,20,10), give right equal to left and
    // count as not meeting, matching the half-open rule.
    if (r.right <= r.left || r.bottom <= r.top) { *out = RECT(); return false; }
    *out = r;
    return true;
}

// Low and high 16 bits of a message parameter. Example: 0x00320064 gives LOWORD 0x64 = 100 and
// HIWORD 0x32 = 50.
#define LOWORD(l) ((WORD)(((std::uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((std::uintptr_t)(l)) >> 16) & 0xffff))
// The short cast restores the sign, so positions left of or above the origin come back negative: a
// low word of 0xFFFF reads as -1.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
// The wheel delta is the signed high word of wParam.
#define GET_WHEEL_DELTA_WPARAM(wp) ((short)HIWORD(wp))
// Each half is cut to 16 bits before packing, so MAKELPARAM(-1, 2) gives 0x0002FFFF, which
// GET_X_LPARAM reads back as -1.
inline LPARAM MAKELPARAM(int lo, int hi) { return (LPARAM)(DWORD)(((DWORD)(WORD)lo) | (((DWORD)(WORD)hi) << 16)); }

// Window messages.
constexpr UINT WM_NULL = 0x0000;
// Numbered as in Win32.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_USER = 0x0400;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Hit-test answers.
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// Window styles (only what the host reads: popup/child/visible/tool/topmost).
constexpr DWORD WS_OVERLAPPED = 0x00000000u;
// Style bits are single flags combined with |; WS_OVERLAPPED is 0, meaning neither popup nor
// child.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000u;
// The most negative int, which no real position takes.
constexpr int CW_USEDEFAULT = (int)0x80000000;

// Mouse key state flags of mouse messages and TEventUI::wKeyState.
constexpr WORD MK_LBUTTON = 0x0001;
constexpr WORD MK_RBUTTON = 0x0002;
constexpr WORD MK_SHIFT = 0x0004;
constexpr WORD MK_CONTROL = 0x0008;
constexpr WORD MK_ALT = 0x0020;

// Virtual-key codes.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
// Only the start of each run is named: VK_NUMPAD0 + n is the key of digit n, and VK_F1 + n is
// F(n+1), up to VK_F12.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F12 = 0x7B;

// Dialog results.
constexpr UINT IDOK = 1;
constexpr UINT IDCANCEL = 2;
constexpr UINT IDYES = 6;
constexpr UINT IDNO = 7;

// Events of the control tree.
enum UIEVENT_TYPE {
    // The double-underscore entries are markers, not events: a type strictly between
    // UIEVENT__KEYBEGIN and UIEVENT__KEYEND is a key event, one between the mouse markers a mouse
    // event. Values run on from 1, so inserting an entry shifts every later number and the
    // trailing counts.
    UIEVENT__FIRST = 1,
    UIEVENT__KEYBEGIN,
    UIEVENT_KEYDOWN,      // 3
    UIEVENT_KEYUP,        // 4
    UIEVENT_CHAR,         // 5
    UIEVENT_SYSKEY,       // 6
    UIEVENT__KEYEND,      // 7
    UIEVENT__MOUSEBEGIN,  // 8
    UIEVENT_MOUSEMOVE,    // 9
    UIEVENT_MOUSELEAVE,   // 10
    UIEVENT_MOUSEENTER,   // 11
    UIEVENT_MOUSEHOVER,   // 12
    UIEVENT_BUTTONDOWN,   // 13
    UIEVENT_BUTTONUP,     // 14
    UIEVENT_RBUTTONDOWN,  // 15
    UIEVENT_DBLCLICK,     // 16
    UIEVENT_CONTEXTMENU,  // 17
    UIEVENT_SCROLLWHEEL,  // 18
    UIEVENT__MOUSEEND,    // 19
    UIEVENT_KILLFOCUS,    // 20
    UIEVENT_SETFOCUS,     // 21
    UIEVENT_WINDOWSIZE,   // 22
    UIEVENT_SETCURSOR,    // 23
    UIEVENT_TIMER,        // 24
    UIEVENT__LAST,
};

// Scroll-wheel directions carried in TEventUI::wParam.
constexpr WPARAM SB_LINEUP = 0;
constexpr WPARAM SB_LINEDOWN = 1;

class CControlUI;

// Every field has a default, so a default TEventUI has type 0, below UIEVENT__FIRST and so no
// event.
struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    TCHAR chKey = 0;
    WORD wKeyState = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Text alignment flags of labels (a subset of the classic DT_* values).
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
