#include "platform/ui/UIProbe.h"

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIWindow.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include <memory>

namespace {

QJsonArray rectOf(const QPoint& origin, const RECT& r)
{
    return QJsonArray{origin.x() + int(r.left), origin.y() + int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

QString textOf(CControlUI* control)
{
    if (auto* edit = static_cast<CEditUI*>(control->GetInterface(L"Edit"))) {
        if (edit->IsPasswordMode()) return QString();
    }
    return uiqt::ToQ(control->GetText());
}

void addControls(CControlUI* control, const QPoint& origin, QJsonArray& out)
{
    if (!control || !control->IsVisible()) return;
    const RECT& r = control->GetPos();
    if (r.right > r.left && r.bottom > r.top) {
        QJsonObject item;
        item.insert(QStringLiteral("class"), uiqt::ToQ(control->GetClass()));
        item.insert(QStringLiteral("name"), uiqt::ToQ(control->GetName()));
        item.insert(QStringLiteral("text"), textOf(control));
        item.insert(QStringLiteral("rect"), rectOf(origin, r));
        item.insert(QStringLiteral("enabled"), control->IsEnabled());
        out.append(item);
    }
    if (auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"))) {
        for (int i = 0; i < container->GetCount(); ++i) addControls(container->GetItemAt(i), origin, out);
    }
}

}  // namespace

QByteArray UiProbeSnapshot()
{
    QJsonArray windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* host = dynamic_cast<UIHostWidget*>(w);
        if (!host || !host->isVisible() || host->isMinimized()) continue;
        HWND h = host->Handle();
        if (!uihost::IsLive(h) || !h->pm) continue;
        const QPoint origin = host->mapToGlobal(QPoint(0, 0));
        QJsonObject window;
        window.insert(QStringLiteral("title"), uiqt::ToQ(h->title));
        window.insert(QStringLiteral("class"), h->wnd ? uiqt::ToQ(h->wnd->GetWindowClassName()) : QString());
        window.insert(QStringLiteral("rect"), QJsonArray{origin.x(), origin.y(), host->width(), host->height()});
        window.insert(QStringLiteral("active"), host->isActiveWindow());
        QJsonArray controls;
        addControls(h->pm->GetRoot(), origin, controls);
        window.insert(QStringLiteral("controls"), controls);
        windows.append(window);
    }
    QJsonObject doc;
    doc.insert(QStringLiteral("windows"), windows);
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

bool StartUiProbeFromEnvironment()
{
    const QString path = qEnvironmentVariable("QUILLMERE_PROBE");
    if (path.isEmpty() || !QCoreApplication::instance()) return false;
    auto* timer = new QTimer(QCoreApplication::instance());
    auto last = std::make_shared<QByteArray>();
    QObject::connect(timer, &QTimer::timeout, [path, last] {
        QByteArray now = UiProbeSnapshot();
        if (now == *last) return;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(now);
        file.write("\n");
        if (file.commit()) *last = std::move(now);
    });
    timer->start(50);
    return true;
}
