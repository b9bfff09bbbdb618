// Linked into the programs with windows that run on the simulated world: the
// engine's stop after each test runs the UI thread's events meanwhile.
#include "ProcessSim.h"

#include <QCoreApplication>
#include <QThread>

namespace {

void runUiEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

const bool g_pumpSet = [] {
    simtest::setUiEventPump(&runUiEvents);
    return true;
}();

}  // namespace
