// The window-message layer and the window calls of the UI. The UI thread is
// the thread of the Qt application; its event loop is the message loop.
//
// SendMessageW on the UI thread runs the window's handler at once. From any
// other thread it blocks until the UI thread has run the handler, also
// while the UI thread sits in a nested loop (message box, dialog, drag);
// a window that is gone (or goes before the message is handled) answers 0.
// PostMessage queues the message and returns at once.
#pragma once

#include "platform/ui/UIDefs.h"

#include <cstdint>
#include <string>

// Messages.
LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageW(hWnd, msg, wParam, lParam); }
BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) { return PostMessageW(hWnd, msg, wParam, lParam); }
// Ends the message loop (and any nested loop) with the exit code.
void PostQuitMessage(int exitCode);
// True on the thread that runs the windows.
bool IsUIThread();

// Window timers: WM_TIMER with wParam = id, until KillTimer or destruction.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, void* unusedProc = nullptr);
BOOL KillTimer(HWND hWnd, UINT_PTR id);

// Window state and placement (UI thread).
BOOL IsWindow(HWND hWnd);  // any thread
BOOL ShowWindow(HWND hWnd, int cmd);
BOOL IsWindowVisible(HWND hWnd);
BOOL MoveWindow(HWND hWnd, int x, int y, int w, int h, BOOL repaint = TRUE);
BOOL EnableWindow(HWND hWnd, BOOL enable);
BOOL IsWindowEnabled(HWND hWnd);
BOOL IsZoomed(HWND hWnd);
BOOL IsIconic(HWND hWnd);
BOOL GetWindowRect(HWND hWnd, RECT* rc);
BOOL GetClientRect(HWND hWnd, RECT* rc);
BOOL ScreenToClient(HWND hWnd, POINT* pt);
BOOL ClientToScreen(HWND hWnd, POINT* pt);
BOOL DestroyWindow(HWND hWnd);
// Raise and activate (stands for the whole foreground sequence).
BOOL SetForegroundWindow(HWND hWnd);
BOOL BringWindowToTop(HWND hWnd);
void SwitchToThisWindow(HWND hWnd, BOOL altTab);
HWND GetForegroundWindow();
// Makes a hidden top-level window a menu of this program. A menu is a
// pop-up: the window manager neither places nor focuses it, and while one is
// shown the program holds the pointer and the keyboard, so presses and keys
// reach the menu on top. A press on another shown menu is handed to that
// menu; a press outside every menu closes them all (WM_CLOSE, the top one
// first). A change of focus does not close a menu; another window of this
// program brought forward (SetForegroundWindow, SwitchToThisWindow, a show
// that takes the focus, a modal loop) closes the menus first.
// On Wayland a menu stays a tool window that closes when it loses the focus
// (a pop-up there needs a focused window of the program beside it).
void MakeMenuWindow(HWND hWnd);
// Closes every shown menu as a press outside them does.
void CloseMenuWindows();
// A window of this process with exactly this title (class may be null).
HWND FindWindowW(LPCTSTR className, LPCTSTR title);
std::wstring GetWindowTitle(HWND hWnd);
// The desktop: GetWindowRect on it gives the primary screen's geometry.
HWND GetDesktopWindow();

// Input state. GetKeyState answers from the modifiers of the last input
// event the windows received (negative while down), so it is deterministic
// under simulated input.
short GetKeyState(int vk);
BOOL GetCursorPos(POINT* pt);
// Tests place the cursor seen by GetCursorPos (null clears the override).
void SetCursorPosOverride(const POINT* pt);

// Screen resolution: GetDeviceCaps(GetDC(nullptr), LOGPIXELSX/LOGPIXELSY).
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
void* GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, void* hdc);
int GetDeviceCaps(void* hdc, int index);
// Tests fix the resolution seen by GetDeviceCaps (0,0 clears it).
void SetScreenDpiOverride(int dpiX, int dpiY);
// The desktop's resolution as the start-up found it (PrepareEnvironment);
// GetDeviceCaps answers it (unless a test fixed another). 0 clears it.
void SetDesktopDpi(int dpi);

// A modal message box (a nested loop); returns IDOK, IDYES, IDNO, IDCANCEL.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
int MessageBoxW(HWND hWnd, LPCTSTR text, LPCTSTR caption, UINT type);

// The native (X11) window id of a window, made native on first use; 0 when
// there is none (e.g. headless). A media library draws into it.
std::uintptr_t GetNativeWindowId(HWND hWnd);

// Saves an image of the window's client area as PNG (for screenshots).
bool SaveWindowImage(HWND hWnd, const std::string& pngPath);
