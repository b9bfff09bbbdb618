#include "platform/ui/UITray.h"

#include "platform/ui/UIManager.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIWin32.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSystemTrayIcon>

#include <atomic>
#include <cwchar>
#include <map>

struct HICON__ {
    QIcon icon;
};

namespace {

// Never destroyed: icons still shown when static objects go are left to
// the process end (RemoveAllTrayIcons takes them down before).
std::map<std::pair<HWND, UINT>, QSystemTrayIcon*>& g_icons = *new std::map<std::pair<HWND, UINT>, QSystemTrayIcon*>();
std::atomic<bool (*)()> g_trayProbe{nullptr};

QString Tip(const wchar_t* tip)
{
    // The field holds at most 127 characters and a terminator.
    return QString::fromWCharArray(tip, static_cast<int>(wcsnlen(tip, 127)));
}

void Apply(QSystemTrayIcon* icon, const NOTIFYICONDATAW& d)
{
    if ((d.uFlags & NIF_ICON) && d.hIcon) icon->setIcon(d.hIcon->icon);
    if (d.uFlags & NIF_TIP) icon->setToolTip(Tip(d.szTip));
}

}  // namespace

bool IsTrayAvailable()
{
    if (bool (*probe)() = g_trayProbe.load()) return probe();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SetTrayAvailabilityProbe(bool (*probe)()) { g_trayProbe.store(probe); }

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data)
{
    if (!data) return FALSE;
    auto key = std::make_pair(data->hWnd, data->uID);
    auto it = g_icons.find(key);
    switch (message) {
    case NIM_ADD: {
        if (it != g_icons.end() || !IsWindow(data->hWnd)) return FALSE;
        // The icon is made and shown even while the desktop has no tray:
        // Qt docks a shown icon into every tray that appears later (it
        // follows the tray's manager selection), also after a tray host
        // restarts. The answer says whether a tray holds it now.
        // Owned here, never by the application: an icon still alive when
        // the application object goes would be destroyed after the window
        // system it needs. RemoveAllTrayIcons takes what is left first.
        auto* icon = new QSystemTrayIcon();
        static const bool removedAtQuit = [] {
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { RemoveAllTrayIcons(); });
            return true;
        }();
        (void)removedAtQuit;
        Apply(icon, *data);
        HWND hwnd = data->hWnd;
        UINT id = data->uID;
        UINT msg = (data->uFlags & NIF_MESSAGE) ? data->uCallbackMessage : 0;
        if (msg) {
            QObject::connect(icon, &QSystemTrayIcon::activated, icon, [hwnd, id, msg](QSystemTrayIcon::ActivationReason r) {
                LPARAM what = r == QSystemTrayIcon::Context ? WM_RBUTTONUP
                              : r == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                                                                 : WM_LBUTTONUP;
                PostMessageW(hwnd, msg, id, what);
            });
        }
        g_icons[key] = icon;
        icon->show();
        return IsTrayAvailable() ? TRUE : FALSE;
    }
    case NIM_MODIFY:
        if (it == g_icons.end()) return FALSE;
        Apply(it->second, *data);
        return TRUE;
    case NIM_DELETE:
        if (it == g_icons.end()) return FALSE;
        it->second->hide();
        delete it->second;
        g_icons.erase(it);
        return TRUE;
    default:
        return FALSE;
    }
}

void RemoveAllTrayIcons()
{
    std::map<std::pair<HWND, UINT>, QSystemTrayIcon*> icons;
    icons.swap(g_icons);
    for (auto& [key, icon] : icons) {
        icon->hide();
        delete icon;
    }
}

HICON LoadIconImage(UINT resourceId, int, int)
{
    QString path = uiqt::ToQ(CPaintManagerUI::GetResourcePath()) + QStringLiteral("icon_%1.png").arg(resourceId);
    if (!QFileInfo::exists(path)) return nullptr;
    auto* h = new HICON__();
    h->icon = QIcon(path);
    return h;
}

void DestroyIcon(HICON icon) { delete icon; }

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}
