/*
 * Builds a JSON picture of the visible windows and keeps a file up to date with it.
 * UiProbeSnapshot walks the top-level widgets: host windows give their control trees through
 * addControls, and titled plain Qt windows give their widgets through addWidgets. UiProbe watches
 * every event of the application through an event filter, and an event wakes its timer. At each
 * tick, look writes the snapshot through writeWhole only when it differs from the last one
 * written, and it stops the timer after kQuietLooks looks with no change and no event.
 * StartUiProbeFromEnvironment creates the probe as a child of the application object.
 */
#include "platform/ui/UIProbe.h"

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Control rectangles are relative to the window, and origin moves them to the screen: origin
// (100,50) with r {10,20,110,40} gives [110,70,100,20].
QJsonArray rectOf(const QPoint& origin, const RECT& r)
{
    return QJsonArray{origin.x() + int(r.left), origin.y() + int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

QString textOf(CControlUI* control)
{
    // A control that answers to "Edit" and is in password mode reports an empty text, so its text
    // never reaches the file.
    if (auto* edit = static_cast<CEditUI*>(control->GetInterface(L"Edit"))) {
        if (edit->IsPasswordMode()) return QString();
    }
    return uiqt::ToQ(control->GetText());
}

// Depth-first, in tree order. A hidden control ends the walk, so its children are skipped even
// when they are visible themselves; a control of zero size is left out, but its children are still
// visited.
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
        item.insert(QStringLiteral("enabled"), control->IsEnabledInTree());
        out.append(item);
    }
    if (auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"))) {
        for (int i = 0; i < container->GetCount(); ++i) addControls(container->GetItemAt(i), origin, out);
    }
}

// Maps the widget-local top-left to screen coordinates; the width and height stay as they are.
QJsonArray rectOf(const QWidget* w, const QRect& local)
{
    const QPoint at = w->mapToGlobal(local.topLeft());
    return QJsonArray{at.x(), at.y(), local.width(), local.height()};
}

// Uses the same five keys as the items of addControls, so both kinds of window read alike.
QJsonObject widgetItem(const QString& cls, const QString& name, const QString& text, const QJsonArray& rect,
                       bool enabled)
{
    QJsonObject item;
    item.insert(QStringLiteral("class"), cls);
    item.insert(QStringLiteral("name"), name);
    item.insert(QStringLiteral("text"), text);
    item.insert(QStringLiteral("rect"), rect);
    item.insert(QStringLiteral("enabled"), enabled);
    return item;
}

// The entries of an item view's current folder that are in sight, each
// with its shown text and whether it is selected.
void addViewEntries(QAbstractItemView* view, QJsonArray& out)
{
    QAbstractItemModel* model = view->model();
    if (!model) return;
    QWidget* port = view->viewport();
    const QRect sight = port->rect();
    // Lists only the rows directly under the root index (the current folder), in column 0; deeper
    // levels are not listed.
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        // The row's rectangle is clipped to the viewport: a row scrolled out of sight gives an
        // empty rectangle and is skipped, and a partly visible row reports only its visible part.
        const QRect r = view->visualRect(index).intersected(sight);
        if (r.isEmpty()) continue;
        QJsonObject item = widgetItem(QStringLiteral("entry"), QString(), index.data().toString(), rectOf(port, r),
                                      view->isEnabled());
        item.insert(QStringLiteral("selected"), view->selectionModel() && view->selectionModel()->isSelected(index));
        out.append(item);
    }
}

// A plain Qt window (a dialog of the toolkit): its visible widgets by object
// name, with the text of buttons, labels and edits (never of a password
// edit), and the entries of its item views.
void addWidgets(QWidget* top, QJsonArray& out)
{
    // findChildren searches recursively, so nested widgets are listed too. isVisibleTo(top) also
    // skips widgets that are hidden through an ancestor.
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(top) || w->width() <= 0 || w->height() <= 0) continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->echoMode() == QLineEdit::Normal ? edit->text() : QString();
        out.append(widgetItem(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text,
                              rectOf(w, w->rect()), w->isEnabled()));
        // The entries of a view follow right after the view's own item.
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) addViewEntries(view, out);
    }
}

QJsonObject plainWindow(QWidget* w)
{
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    QJsonObject window;
    window.insert(QStringLiteral("title"), w->windowTitle());
    window.insert(QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className()));
    window.insert(QStringLiteral("rect"), QJsonArray{origin.x(), origin.y(), w->width(), w->height()});
    window.insert(QStringLiteral("active"), w->isActiveWindow());
    QJsonArray controls;
    addWidgets(w, controls);
    window.insert(QStringLiteral("controls"), controls);
    return window;
}

// Replaces the file whole: written beside it, then renamed over it, so a
// reader sees the old document or the new one. Not flushed to the disk: a
// lost document is written again on the next change, and a flush per change
// would hold the UI thread up for as long as the disk takes.
bool writeWhole(const QString& path, const QByteArray& document)
{
    // The document is written under a second name first, so the old file stays whole until the
    // rename.
    const QString partial = path + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write of either the document or the closing newline counts as a failure.
    const bool written = file.write(document) == document.size() && file.write("\n", 1) == 1;
    file.close();
    // The error is checked after close, so a failure while closing counts too. On POSIX, rename
    // replaces an existing target in one step.
    if (written && file.error() == QFileDevice::NoError &&
        std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    // On any failure the partial file is removed and the previous document stays.
    QFile::remove(partial);
    return false;
}

}  // namespace

QByteArray UiProbeSnapshot()
{
    QJsonArray windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Windows that are hidden or minimized are not reported.
        if (!w->isVisible() || w->isMinimized()) continue;
        auto* host = dynamic_cast<UIHostWidget*>(w);
        if (!host) {
            // A plain Qt top-level window is listed only when it has a title.
            if (w->isWindow() && !w->windowTitle().isEmpty()) windows.append(plainWindow(w));
            continue;
        }
        HWND h = host->Handle();
        // A host whose handle is no longer live, or that has no paint manager, is skipped.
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
    // A drag the program started is running: what it does with the pointer
    // from here on is the drag's, not a press's.
    doc.insert(QStringLiteral("dragging"), uihost::DragRunning());
    // The compact form is a single line; writeWhole adds the newline after it.
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

// The timer starts at once, so the probe is awake from the start. The filter sits on the
// application object, so it sees the events sent to any object.
UiProbe::UiProbe(const QString& path, int periodMs, QObject* parent) : QObject(parent), path_(path)
{
    timer_.setInterval(periodMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    QCoreApplication::instance()->installEventFilter(this);
    timer_.start();
}

UiProbe::~UiProbe()
{
    // The application object may already be gone when the probe is destroyed; then there is no
    // filter to remove.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool UiProbe::resting() const { return !timer_.isActive(); }

bool UiProbe::eventFilter(QObject* watched, QEvent*)
{
    // The timer's own timer events are left out, so the probe's looks never count as activity and
    // cannot keep it awake on their own.
    if (watched != &timer_) {
        eventSeen_ = true;
        // When resting, quiet_ is reset, so a full kQuietLooks looks pass before it can rest
        // again.
        if (!timer_.isActive()) {
            quiet_ = 0;
            timer_.start();
        }
    }
    // Returning false lets every event go on to its target unchanged.
    return false;
}

void UiProbe::look()
{
    QByteArray now = UiProbeSnapshot();
    // A failed write leaves last_ as it was, so the next look finds a difference and tries again.
    if (now != last_ && writeWhole(path_, now)) {
        last_ = std::move(now);
        quiet_ = 0;
    } else if (eventSeen_) {
        quiet_ = 0;
    } else if (++quiet_ >= kQuietLooks) {
        timer_.stop();
    }
    // Cleared after each look, so each look judges only the events since the one before.
    eventSeen_ = false;
}

bool StartUiProbeFromEnvironment()
{
    const QString path = qEnvironmentVariable("QUILLMERE_PROBE");
    // An unset or empty variable, or no application object yet, means no probe.
    if (path.isEmpty() || !QCoreApplication::instance()) return false;
    // Every 50 ms unless QUILLMERE_PROBE_MS asks for another period (1-1000).
    bool given = false;
    // given is false when the variable is unset or not a number, and any value outside 1-1000
    // falls back to 50: "20" gives 20 ms, "2000" gives 50 ms.
    const int period = qEnvironmentVariableIntValue("QUILLMERE_PROBE_MS", &given);
    // The application object owns the probe, so the probe is destroyed with it.
    new UiProbe(path, given && period >= 1 && period <= 1000 ? period : 50, QCoreApplication::instance());
    return true;
}
