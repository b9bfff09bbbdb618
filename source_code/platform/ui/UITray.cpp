#include "platform/ui/UITray.h"

#include "platform/ui/UIManager.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIWin32.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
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
bool (*g_sniProbe)() = nullptr;
int g_sniKnown = -1;

// The rows of each icon's host menu, and the menus exported for them.
std::map<std::pair<HWND, UINT>, std::vector<TrayMenuRow>>& g_rows =
    *new std::map<std::pair<HWND, UINT>, std::vector<TrayMenuRow>>();
std::map<std::pair<HWND, UINT>, QMenu*>& g_menus = *new std::map<std::pair<HWND, UINT>, QMenu*>();

// Whether the session has a StatusNotifierItem host: the question Qt asks
// when it makes the first tray icon (it then exports that icon over D-Bus
// for the rest of the process, else it docks it into an XEmbed tray), asked
// here at the same moment and kept as long.
bool StatusNotifierHostThere()
{
    int& known = g_sniKnown;
    if (known >= 0) return known == 1;
    if (g_sniProbe) {
        known = g_sniProbe() ? 1 : 0;
        return known == 1;
    }
    known = 0;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                      QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage answer = bus.call(ask, QDBus::Block, 3000);
    if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
        known = qvariant_cast<QDBusVariant>(answer.arguments().constFirst()).variant().toBool() ? 1 : 0;
    return known == 1;
}

// The icon's exported menu follows its rows (StatusNotifierItem hosts only).
void ExportMenu(const std::pair<HWND, UINT>& key)
{
    auto icon = g_icons.find(key);
    auto rows = g_rows.find(key);
    if (icon == g_icons.end() || rows == g_rows.end() || !StatusNotifierHostThere()) return;
    QMenu*& menu = g_menus[key];
    if (!menu) menu = new QMenu();
    menu->clear();
    const HWND hwnd = key.first;
    for (const TrayMenuRow& row : rows->second) {
        QAction* action = menu->addAction(QString::fromStdWString(row.text));
        const UINT command = row.command;
        QObject::connect(action, &QAction::triggered, action, [hwnd, command] {
            PostMessageW(hwnd, WM_COMMAND, command, 0);
        });
    }
    icon->second->setContextMenu(menu);
}

void DropMenu(const std::pair<HWND, UINT>& key)
{
    auto menu = g_menus.find(key);
    if (menu == g_menus.end()) return;
    delete menu->second;
    g_menus.erase(menu);
}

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
        StatusNotifierHostThere();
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
        ExportMenu(key);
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
        DropMenu(key);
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
        DropMenu(key);
    }
}

BOOL SetTrayIconMenu(HWND hWnd, UINT uID, const std::vector<TrayMenuRow>& rows)
{
    if (!IsWindow(hWnd)) return FALSE;
    const auto key = std::make_pair(hWnd, uID);
    g_rows[key] = rows;
    ExportMenu(key);
    return TRUE;
}

bool TrayHostShowsIconMenu(HWND hWnd, UINT uID)
{
    return g_icons.count(std::make_pair(hWnd, uID)) && StatusNotifierHostThere();
}

std::vector<std::wstring> ExportedTrayMenuTexts(HWND hWnd, UINT uID)
{
    std::vector<std::wstring> texts;
    auto icon = g_icons.find(std::make_pair(hWnd, uID));
    if (icon == g_icons.end() || !icon->second->contextMenu()) return texts;
    for (QAction* action : icon->second->contextMenu()->actions()) texts.push_back(action->text().toStdWString());
    return texts;
}

bool ChooseExportedTrayMenuRow(HWND hWnd, UINT uID, const std::wstring& text)
{
    auto icon = g_icons.find(std::make_pair(hWnd, uID));
    if (icon == g_icons.end() || !icon->second->contextMenu()) return false;
    for (QAction* action : icon->second->contextMenu()->actions())
        if (action->text().toStdWString() == text) {
            action->trigger();
            return true;
        }
    return false;
}

void SetStatusNotifierHostProbe(bool (*probe)())
{
    g_sniProbe = probe;
    g_sniKnown = -1;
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
