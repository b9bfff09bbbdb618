// The result dispatcher under load: 100,000 transfer-progress results sent
// from 8 worker threads through the engine to the UI thread, where the
// dispatcher routes each one and frees its record, against the same number
// of bare Qt calls queued to the UI thread from 8 threads (blocking, as a
// result send is, and fire-and-forget). Run by hand (Release, offscreen):
//   QT_QPA_PLATFORM=offscreen build/rel/bench/bench_ui_dispatcher
// Goal: the dispatcher reaches at least 0.5 of the blocking Qt calls' rate.
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "dispatch/ProcessUIHelper.h"
#include "results/TaskRecords.h"
#include "dispatch/ResultRoutes.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kThreads = 8;
constexpr int kResults = 100000;

// Runs `work(thread)` on 8 threads while the UI thread runs its loop; the
// results per second.
double ratePerSecond(const std::function<void(int)>& work, const std::function<int()>& handled)
{
    const auto start = Clock::now();
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            work(t);
            ++done;
        });
    while (done.load() < kThreads || handled() < kResults) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& th : threads) th.join();
    return kResults / seconds;
}

std::atomic<int> g_routed{0};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string home = QDir::tempPath().toStdString() + "/qm-bench-dispatch-XXXXXX";
    if (!mkdtemp(home.data())) return 1;
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    QApplication app(argc, argv);
    ProcessUIHelper& dispatcher = ProcessUIHelper::getInstance();
    if (!StartResultDispatcher(qmtest::windowShell())) return 1;
    ProcessUIHelper::setRouteObserver([](const ResultRoute&, const TaskPayload&) { ++g_routed; });
    ProcessHelper& ph = ProcessHelper::getInstance();

    QObject receiver;
    std::atomic<int> qtHandled{0};
    std::vector<double> routed, blocking, queued;
    for (int round = 0; round < 5; ++round) {
        g_routed = 0;
        routed.push_back(ratePerSecond(
            [&](int t) {
                for (int i = 0; i < kResults / kThreads; ++i) {
                    auto* update = new FileTaskUpdate();
                    update->deviceId = "vkh000000000001";
                    update->fileId = t * kResults + i;
                    update->transferredBytes = i;
                    ph.send(kFileTaskChanged, update);
                }
            },
            [] { return g_routed.load(); }));
        for (auto [type, rates] : {std::pair{Qt::BlockingQueuedConnection, &blocking}, std::pair{Qt::QueuedConnection, &queued}}) {
            qtHandled = 0;
            rates->push_back(ratePerSecond(
                [&, type = type](int) {
                    for (int i = 0; i < kResults / kThreads; ++i)
                        QMetaObject::invokeMethod(&receiver, [&] { ++qtHandled; }, type);
                },
                [&] { return qtHandled.load(); }));
        }
    }
    std::printf("%d results from %d threads, median of 5 rounds:\n", kResults, kThreads);
    std::printf("  dispatcher (engine send, route, free): %10.0f /s\n", median(routed));
    std::printf("  bare Qt calls, blocking queued:         %10.0f /s\n", median(blocking));
    std::printf("  bare Qt calls, queued:                  %10.0f /s\n", median(queued));
    std::printf("  dispatcher / blocking queued: %.2f (goal >= 0.5)\n", median(routed) / median(blocking));
    std::printf("  dispatcher / queued:          %.2f\n", median(routed) / median(queued));
    ProcessUIHelper::setRouteObserver(nullptr);
    ph.stop(std::chrono::seconds(20));
    dispatcher.destroyResultWindow();
    QDir(QString::fromStdString(home)).removeRecursively();
    return 0;
}
