#pragma once
// The one QApplication of a test program (headless unless QT_QPA_PLATFORM
// says otherwise, device pixels), made on first use, and the wait for a
// condition that runs the event loop meanwhile.

#include <QApplication>
#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

namespace qmtest {

inline QApplication* app() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    static int argc = 1;
    static char name[] = "quillmere-test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// Runs the event loop until cond() holds or limitMs passed; returns cond().
inline bool waitFor(const std::function<bool()>& cond, int limitMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > limitMs) return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace qmtest
