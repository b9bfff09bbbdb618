/*
 * Defers work until a window has been painted once, with a timer as the fallback.
 * RunAfterFirstPaint creates a watcher that deletes itself. The watcher's event filter sees the
 * first paint and posts a call to runOnce, while a single-shot timer posts the same call after
 * latestMs. Whichever call comes first runs the work; the other finds nothing left to run.
 */
#include "platform/ui/AfterFirstPaint.h"

#include "platform/ui/UIHost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Watches the window's paints; the work runs from a posted call, so the
// paint that set it off is finished (and its pixels flushed) before it.
class FirstPaintWatch : public QObject {
public:
    // Parented to the application rather than the window, so it outlives a window that closes;
    // window_ then reads null.
    FirstPaintWatch(QWidget* window, std::function<void()> work, int latestMs)
        : QObject(QCoreApplication::instance()), window_(window), work_(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(latestMs, this, [this] { runOnce(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // queued_ keeps a burst of paints from posting more than one call.
        if (event->type() == QEvent::Paint && !queued_) {
            queued_ = true;
            QTimer::singleShot(0, this, [this] { runOnce(); });
        }
        // Returns false so the paint itself goes on normally.
        return false;
    }

private:
    void runOnce()
    {
        // The later of the two calls, from the paint or from the timer, stops here.
        if (!work_) return;
        if (window_) window_->removeEventFilter(this);
        std::function<void()> work = std::move(work_);
        // A moved-from std::function is not guaranteed empty, and the check above relies on it
        // being empty.
        work_ = nullptr;
        // Deletion happens later in the event loop. The work runs from the local copy, so anything
        // the work does cannot reach the cleared member.
        deleteLater();
        work();
    }

    QPointer<QWidget> window_;
    std::function<void()> work_;
    bool queued_ = false;
};

}  // namespace

void RunAfterFirstPaint(HWND window, std::function<void()> work, int latestMs)
{
    if (!work) return;
    if (!uihost::IsLive(window) || !window->widget || !QCoreApplication::instance()) {
        work();
        return;
    }
    // A negative latestMs is clamped to 0, which makes the timer fire at the next turn of the
    // event loop.
    new FirstPaintWatch(window->widget, std::move(work), latestMs < 0 ? 0 : latestMs);
}
