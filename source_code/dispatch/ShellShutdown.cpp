/*
 * Ends the shell's run: stopShellWorkers waits for the stop on a helper thread while still pumping
 * Qt events, and quitApplication stops the tunnel and ends the Win32 message loop.
 */
#include "dispatch/ShellShutdown.h"

#include "dispatch/ProcessUIHelper.h"
#include "net/P2pTunnel.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/WinThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <thread>

bool stopShellWorkers(const std::function<bool()>& stop, int limitMs)
{
    ProcessUIHelper::getInstance().destroyResultWindow();
    // Held by shared pointers so that a detached stopper can still write them after this function
    // has returned.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([done, stopped, stop]() {
        NameThisThread("engine-stop");
        stopped->store(stop());
        done->store(true);
    });
    QElapsedTimer timer;
    timer.start();
    while (!done->load() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!done->load()) {
        stopper.detach();
        return false;
    }
    stopper.join();
    return stopped->load();
}

void quitApplication()
{
    ProcessUIHelper::getInstance();
    stopP2pTunnel();
    PostQuitMessage(0);
}
