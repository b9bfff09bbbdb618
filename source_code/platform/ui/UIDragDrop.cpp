/*
 * Connects the window layer's drag-and-drop calls to Qt. RegisterDragDrop and RevokeDragDrop keep
 * the target on the window and switch whether its widget accepts drops, and ReadDropData turns
 * incoming mime data into DropData. DoDragDrop always begins a direct-save record first. It then
 * runs the runner set with SetDragRunner or, when none is set, a Qt drag that offers either the
 * direct-save format or files and text. The action Qt reports is mapped back to a DROPEFFECT
 * value.
 */
#include "platform/ui/UIDragDrop.h"

#include "platform/ui/UIDirectSave.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIPaintContext.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {

// Null selects the interactive Qt drag.
std::atomic<DragRunnerFn> g_runner{nullptr};
// True only while QDrag::exec runs its nested loop.
std::atomic<bool> g_dragRunning{false};

// Bit for bit: COPY|MOVE (3) gives CopyAction|MoveAction.
Qt::DropActions ToActions(DWORD effects)
{
    Qt::DropActions a;
    if (effects & DROPEFFECT_COPY) a |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE) a |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK) a |= Qt::LinkAction;
    return a;
}

// IgnoreAction and any other value give DROPEFFECT_NONE.
DWORD FromAction(Qt::DropAction a)
{
    switch (a) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
    }
}

DWORD RunQtDrag(HWND source, const DragSourceData& data, DWORD allowed)
{
    // No drag from a handle that is not live or has no widget.
    if (!uihost::IsLive(source) || !source->widget) return DROPEFFECT_NONE;
    QMimeData* mime = nullptr;
    // DoDragDrop's Begin already made Current this drag's number, so it is nonzero whenever a save
    // callback is set.
    const quint64 save = data.onSaveFolder ? directsave::Current() : 0;
    if (save) {
        mime = directsave::NewMimeData(save);
        // The drag owns the XdndSelection once its loop runs: the name goes
        // on that window from the loop's first turn.
        const QByteArray name = directsave::OfferedName(data.saveName);
        QTimer::singleShot(0, qApp, [save, name] { directsave::OfferOnX(save, name); });
    } else {
        mime = new QMimeData();
        QList<QUrl> urls;
        for (const auto& f : data.files) urls.push_back(QUrl::fromLocalFile(uiqt::ToQ(f)));
        if (!urls.isEmpty()) mime->setUrls(urls);
        if (!data.text.empty()) mime->setText(uiqt::ToQ(data.text));
    }
    // Parented to the source widget; QDrag takes ownership of the mime data set on it.
    auto* drag = new QDrag(source->widget);
    drag->setMimeData(mime);
    g_dragRunning.store(true);
    // Blocks until drop or cancel; CopyAction is the proposed default.
    Qt::DropAction result = drag->exec(ToActions(allowed), Qt::CopyAction);
    g_dragRunning.store(false);
    // The target may still ask for a while after the drop.
    if (save) QTimer::singleShot(directsave::kAnswerWindowMs, qApp, [save] { directsave::Close(save); });
    return FromAction(result);
}

}  // namespace

bool uihost::DragRunning() { return g_dragRunning.load(); }

DropData uihost::ReadDropData(const QMimeData* mime)
{
    DropData d;
    if (!mime) return d;
    if (mime->hasUrls()) {
        for (const QUrl& u : mime->urls()) {
            // Only files of this computer: another host's file:// address
            // would read as a local path.
            if (!u.isLocalFile() || !(u.host().isEmpty() || u.host() == QStringLiteral("localhost"))) continue;
            d.files.push_back(u.toLocalFile().toStdWString());
        }
        // Stays false when every URL was remote or not a file.
        d.hasFileList = !d.files.empty();
    }
    if (mime->hasText()) d.text = mime->text().toStdWString();
    return d;
}

bool RegisterDragDrop(HWND hWnd, IDropTargetUI* target)
{
    // Only the pointer is kept; the caller keeps ownership of the target.
    if (!uihost::IsLive(hWnd) || !hWnd->widget || !target) return false;
    hWnd->dropTarget = target;
    hWnd->widget->setAcceptDrops(true);
    return true;
}

bool RevokeDragDrop(HWND hWnd)
{
    if (!uihost::IsLive(hWnd) || !hWnd->dropTarget) return false;
    hWnd->dropTarget = nullptr;
    if (hWnd->widget) hWnd->widget->setAcceptDrops(false);
    return true;
}

DWORD DoDragDrop(HWND source, const DragSourceData& data, DWORD allowedEffects)
{
    // Runs before a test runner too, so AnswerDirectSave called inside the runner answers this
    // drag.
    directsave::Begin(data);
    DragRunnerFn runner = g_runner.load();
    return runner ? runner(source, data, allowedEffects) : RunQtDrag(source, data, allowedEffects);
}

void ForgetDragOwner(void* owner) { directsave::ForgetOwner(owner); }

std::string AnswerDirectSave(const std::string& address)
{
    // Always answers the latest drag, whatever drag the caller had in mind.
    return directsave::Answer(directsave::Current(), QByteArray::fromStdString(address)).toStdString();
}

void SetDragRunner(DragRunnerFn runner) { g_runner.store(runner); }
