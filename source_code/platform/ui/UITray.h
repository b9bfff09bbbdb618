// The notification-area icon of a window. Clicks on it arrive at the window
// as its callback message with lParam WM_LBUTTONUP (click), WM_RBUTTONUP
// (context request) or WM_LBUTTONDBLCLK. Where the desktop has no tray yet,
// adding answers FALSE but keeps the icon: it appears as soon as a tray
// does, and again after the tray restarts (NIM_DELETE removes it).
#pragma once

#include "platform/ui/UIDefs.h"

#include <string>
#include <vector>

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
// One row of the menu a tray host shows for the icon.
struct TrayMenuRow {
    std::wstring text;
    // Posted to the icon's window as WM_COMMAND's wParam when chosen.
    UINT command = 0;
};
// The rows of the icon's menu for a tray host that shows the menu itself:
// a StatusNotifierItem host (KDE, Xfce's panel, GNOME's extension) asks
// the program for the item's menu over D-Bus (dbusmenu) and shows it where
// it likes; a chosen row arrives at the icon's window as WM_COMMAND with
// the row's command. An XEmbed tray only reports the right click
// (WM_RBUTTONUP), where the program opens a menu of its own; these rows are
// not used there. May be called before or after NIM_ADD. FALSE when the
// window is gone.
BOOL SetTrayIconMenu(HWND hWnd, UINT uID, const std::vector<TrayMenuRow>& rows);
// Whether the icon lives on a tray host that shows the rows above (a
// StatusNotifierItem host); false for an XEmbed tray or no icon.
bool TrayHostShowsIconMenu(HWND hWnd, UINT uID);
// Tests: what a StatusNotifierItem host would ask for: the rows exported
// as the icon's menu (empty while none is).
std::vector<std::wstring> ExportedTrayMenuTexts(HWND hWnd, UINT uID);
// Tests: chooses the exported row with `text` as a host would.
bool ChooseExportedTrayMenuRow(HWND hWnd, UINT uID, const std::wstring& text);
// Tests: the answer to "is a StatusNotifierItem host there" (asked once
// per process, when the first icon is made); null: the session bus's.
void SetStatusNotifierHostProbe(bool (*probe)());

// Whether the desktop has a tray now (asked each time: a tray may come or go
// while the program runs).
bool IsTrayAvailable();
// Tests: the answer IsTrayAvailable gives; null: the desktop's own.
void SetTrayAvailabilityProbe(bool (*probe)());

// An icon from the resource folder ("icon_<id>.png"); null when missing.
HICON LoadIconImage(UINT resourceId, int cx, int cy);
void DestroyIcon(HICON icon);
int GetSystemMetrics(int index);
