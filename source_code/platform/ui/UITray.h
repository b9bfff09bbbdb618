// The notification-area icon of a window. Clicks on it arrive at the window
// as its callback message with lParam WM_LBUTTONUP (click), WM_RBUTTONUP
// (context request) or WM_LBUTTONDBLCLK. Where the desktop has no tray yet,
// adding answers FALSE but keeps the icon: it appears as soon as a tray
// does, and again after the tray restarts (NIM_DELETE removes it).
#pragma once

#include "platform/ui/UIDefs.h"

struct HICON__;
typedef HICON__* HICON;

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;
constexpr UINT NIF_INFO = 0x10;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

struct NOTIFYICONDATAW {
    DWORD cbSize = sizeof(NOTIFYICONDATAW);
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    wchar_t szTip[128] = {};
    wchar_t szInfo[256] = {};
    wchar_t szInfoTitle[64] = {};
};

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);
// Removes every icon still shown, as NIM_DELETE would; the end of the
// message loop does so too. Icons must be gone before the application
// object is destroyed.
void RemoveAllTrayIcons();
// Whether the desktop has a tray now (asked each time: a tray may come or go
// while the program runs).
bool IsTrayAvailable();
// Tests: the answer IsTrayAvailable gives; null: the desktop's own.
void SetTrayAvailabilityProbe(bool (*probe)());

// An icon from the resource folder ("icon_<id>.png"); null when missing.
HICON LoadIconImage(UINT resourceId, int cx, int cy);
void DestroyIcon(HICON icon);
int GetSystemMetrics(int index);
