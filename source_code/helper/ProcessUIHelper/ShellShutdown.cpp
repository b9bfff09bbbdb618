/*
 * Runs stopAllTasks on its own thread, which reports back through a shared atomic flag. The UI
 * thread polls that flag between event batches of at most 20 ms until the flag is set or the limit
 * passes.
 */
#include "helper/ProcessUIHelper/ShellShutdown.h"

#include "helper/ProcessHelper/TaskEngine.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <thread>

bool stopShellWorkers(TaskEngine& engine, int limitMs)
{
    ProcessUIHelper::getInstance().destroyResultWindow();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([done, &engine]() {
        engine.stopAllTasks();
        done->store(true);
    });
    QElapsedTimer timer;
    timer.start();
    while (!done->load() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!done->load()) {
        // On timeout the thread is detached, not joined, so this call returns at once. The
        // shared_ptr keeps the flag alive for the thread that is still running.
        stopper.detach();
        return false;
    }
    stopper.join();
    return true;
}
