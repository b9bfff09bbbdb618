#pragma once
// The one QApplication of a test program (headless unless QT_QPA_PLATFORM
// says otherwise, device pixels), made on first use, and the wait for a
// condition that runs the event loop meanwhile.

#include "support/PollUntil.h"

#include <QApplication>
#include <QThreadPool>
#include <QTimer>
#include <QtGlobal>

#include <cstdlib>
#include <functional>
#include <memory>

namespace qmtest {

inline QApplication* app() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    static int argc = 1;
    static char name[] = "quillmere-test";
    static char* argv[] = {name, nullptr};
    auto* made = new QApplication(argc, argv);
    // The application lives to the end of the program, so its global thread
    // pool is never wound down by it: its idle threads would end on their
    // own, 30 s after their last work, at any moment, even while the leak
    // checker stops every thread at exit (it then crashes). They are joined
    // before that check instead, which runs after this handler.
    std::atexit([] { QThreadPool::globalInstance()->waitForDone(); });
    return made;
}

// Runs the event loop until cond() holds or limitMs passed; returns cond().
inline bool waitFor(const std::function<bool()>& cond, int limitMs = 10000) {
    return pollUntil(cond, std::chrono::milliseconds(limitMs), std::chrono::milliseconds(0),
                     [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
}

// Runs the event loop until the events queued so far, and those they queue
// in turn (layout, repaint), have been handled: a zero timer fires only once
// the queue before it is empty; a few rounds of it. For a picture taken after
// a change; false when the queue never ran dry within limitMs.
inline bool drainEvents(int limitMs = 10000) {
    for (int round = 0; round < 3; ++round) {
        auto fired = std::make_shared<bool>(false);
        QTimer::singleShot(0, QCoreApplication::instance(), [fired] { *fired = true; });
        if (!waitFor([fired] { return *fired; }, limitMs)) return false;
    }
    return true;
}

}  // namespace qmtest
