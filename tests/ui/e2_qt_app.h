// The one QApplication of the test program, made on first use (headless).
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

inline QApplication* e2EnsureApp()
{
    if (QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return app;
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// Runs the event loop until cond holds or limitMs passed; returns cond().
inline bool e2WaitFor(const std::function<bool()>& cond, int limitMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
