// Shared fixture of the shell tests: the one headless QApplication with a
// private data folder, condition waits, and results sent from a worker
// thread as the engine sends them.
#pragma once

#include "engine/ProcessHelper.h"
#include "results/TaskRecords.h"
#include "dispatch/ProcessUIHelper.h"
#include "dispatch/ShellShutdown.h"
#include "store/DBHelper.h"
#include "platform/ui/UIWin32.h"
#include "shell/ShellStart.h"
#include "support/QtTestApp.h"
#include "support/TestShell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace shelltest {

inline QApplication* App()
{
    // The store of the whole test program lives in a folder of its own.
    if (!QCoreApplication::instance() && !std::getenv("QUILLMERE_HOME")) {
        std::string home = QDir::tempPath().toStdString() + "/qm-shell-test-XXXXXX";
        if (char* made = mkdtemp(home.data())) setenv("QUILLMERE_HOME", made, 1);
    }
    return qmtest::app();
}

// The headless application at the screen resolution QM_SHOT_DPI names (96
// by default: DPI index 1; 192: index 4), with the store's main tables made
// and the windows linked to each other as the client's start-up links them.
inline QApplication* AppWithStore()
{
    QApplication* app = App();
    qmtest::windowShell();
    const char* dpi = std::getenv("QM_SHOT_DPI");
    const int value = dpi ? std::atoi(dpi) : 96;
    SetScreenDpiOverride(value, value);
    DBHelper& db = DBHelper::getInstance();
    if (db.createMainTables()) db.upgradeMainTables();
    return app;
}

inline bool WaitFor(const std::function<bool()>& cond, int limitMs = 20000) { return qmtest::waitFor(cond, limitMs); }

// Hands `payload` to the UI from a worker thread, as the engine does, and
// pumps the UI thread until the worker's send returned.
inline void SendFromWorker(int taskId, TaskPayload& payload)
{
    bool done = false;
    std::thread worker([&]() {
        ProcessUIHelper::getInstance().deliver(taskId, payload);
        done = true;  // read only after join
    });
    std::atomic<bool> finished{false};
    std::thread watcher([&]() {
        worker.join();
        finished = true;
    });
    WaitFor([&]() { return finished.load(); });
    watcher.join();
    (void)done;
}

// As the program does before it returns: the engine's workers are stopped
// and joined after the last test, so none of them still runs while the
// process destroys its static objects (the store among them).
class StopEngineAtExit : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!QCoreApplication::instance()) return;
        ProcessHelper& ph = ProcessHelper::getInstance();
        if (!stopShellWorkers([&ph] { return ph.stop(std::chrono::seconds(60)); }, 90000)) {
            std::fprintf(stderr, "the engine's workers did not stop; ending without static destructors\n");
            std::fflush(nullptr);
            std::_Exit(3);
        }
    }
};

inline ::testing::Environment* const kStopEngineAtExit = ::testing::AddGlobalTestEnvironment(new StopEngineAtExit);

}  // namespace shelltest
