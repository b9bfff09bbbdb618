// The transfer list's UI thread under load: one second's worth of progress
// notices (10,000, spread over the 500 rows of a page, through the
// dispatcher's handler) with a repaint every 1/60 s, and the paint of a
// 500-row page. Run by hand (offscreen):
//   QT_QPA_PLATFORM=offscreen QT_ENABLE_HIGHDPI_SCALING=0 build/rel/bench/bench_ui_task_list
// Goal: the notices and repaints of one second keep the UI thread busy for
// less than half of it. Two kinds of frame are measured: the worst case, a
// layout of the changes and a draw of the whole window each frame, and the
// frames the event loop paints itself (only what the notices changed); the
// two take turns, the one to go first alternating, over QM_BENCH_ROUNDS
// rounds (5, at least 5), and each second is checked to have applied every
// notice and drawn every frame. The store's folder goes under TMPDIR and is
// removed at the end, also when a check fails.
#include "helper/tasks/TaskIds.h"
#include "helper/dbhelper/DBHelper.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIWin32.h"
#include "task/TaskResults.h"
#include "task/TaskWindow.h"
#include "ui/common/CommonTableUI.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Spread {
    double min, median, max;
};

Spread spreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

}  // namespace

int main(int argc, char** argv)
{
    std::string home = QDir::tempPath().toStdString() + "/qm-bench-task-XXXXXX";
    if (!mkdtemp(home.data())) {
        std::printf("FAILED: no temporary folder under %s\n", QDir::tempPath().toUtf8().constData());
        return 1;
    }
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    auto leave = [&](int code) {
        std::fflush(stdout);
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        std::_Exit(code);
    };
    QApplication app(argc, argv);
    DBHelper& db = DBHelper::getInstance();
    if (db.createMainTables()) db.upgradeMainTables();

    const std::string device = "vkhbench";
    TaskWindow* w = TaskWindow::getInstance();
    w->addDeviceGroup(device);
    w->wanted = WantedTaskList{device, 1, -1, true};
    TaskPageResult page;
    page.facc_id = device;
    page.kind = 1;
    page.total = 10000;
    for (int i = 0; i < 500; ++i) {
        UploadFileInfo r;
        r.fileId = i + 1;
        r.localPath = L"/home/u/file" + std::to_wstring(i) + L".bin";
        r.fileBytes = 1 << 30;
        r.transferStatus = 6;
        page.uploads.push_back(r);
    }
    auto t = Clock::now();
    w->onUploadPageLoaded(page);
    const double load = msSince(t);
    if (w->uploadRows.size() != page.uploads.size()) {
        std::printf("FAILED: the page shows %zu of %zu rows\n", w->uploadRows.size(), page.uploads.size());
        leave(1);
    }
    MoveWindow(w->GetHWND(), 0, 0, 1400, 900, TRUE);
    ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
    QCoreApplication::processEvents();
    // A repaint lays out what the notices changed, then draws the window.
    double layoutMs = 0, drawMs = 0;
    auto paint = [&] {
        auto t0 = Clock::now();
        w->GetPaintManager().UpdateLayout();
        layoutMs += msSince(t0);
        t0 = Clock::now();
        (void)w->GetHWND()->widget->grab();
        drawMs += msSince(t0);
    };
    auto fullPaint = [&] {
        w->GetPaintManager().NeedUpdate();
        paint();
    };
    fullPaint();

    const int paints = 30;
    t = Clock::now();
    for (int i = 0; i < paints; ++i) fullPaint();
    const double perPaint = msSince(t) / paints;

    // One second's worth of notices (each pass moves every bar on), with a
    // frame every 1/60 s when `frame` is given.
    const int notices = 10000;
    int64_t step = 50000;
    const int framesPerSecond = 60;
    auto oneSecond = [&](const std::function<void()>& frame) {
        const auto t0 = Clock::now();
        int frames = 0;
        for (int i = 0; i < notices; ++i) {
            auto* u = new FileTaskUpdate;
            u->kind = 1;
            u->deviceId = device;
            u->fileId = i % 500 + 1;
            u->status = 6;
            u->fileBytes = 1 << 30;
            u->transferredBytes = static_cast<int64_t>(i) * step;
            TaskPayload payload(u);
            TaskResults::updateFileTask(payload);
            if (frame && i % (notices / framesPerSecond) == 0 && frames < framesPerSecond) {
                frame();
                ++frames;
            }
        }
        step += 50000;
        const double ms = msSince(t0);
        if (frame && frames != framesPerSecond) {
            std::printf("FAILED: %d of %d frames drawn\n", frames, framesPerSecond);
            leave(1);
        }
        // The notices moved bars on and dropped no row of the page.
        if (w->uploadRows.size() != page.uploads.size()) {
            std::printf("FAILED: %zu rows after the notices\n", w->uploadRows.size());
            leave(1);
        }
        return ms;
    };
    const double noticesOnly = oneSecond(nullptr);
    // Worst case: every frame lays out what changed and draws the whole
    // window; as the window itself repaints: the event loop paints what the
    // notices marked as changed. The two take turns.
    const int rounds = std::max(5, std::getenv("QM_BENCH_ROUNDS") ? std::atoi(std::getenv("QM_BENCH_ROUNDS")) : 5);
    std::vector<double> whole, own, layouts, draws;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (round % 2 == 0)) {
                layoutMs = drawMs = 0;
                whole.push_back(oneSecond(paint));
                layouts.push_back(layoutMs);
                draws.push_back(drawMs);
            } else {
                own.push_back(oneSecond([] { QCoreApplication::processEvents(); }));
            }
        }
    }
    const Spread busy = spreadOf(whole), busyOwn = spreadOf(own);
    std::printf("page of 500 rows built: %.1f ms\n", load);
    std::printf("paint of a 500-row page (full layout and draw): %.2f ms\n", perPaint);
    std::printf("10,000 progress notices alone: %.1f ms\n", noticesOnly);
    std::printf("10,000 progress notices + 60 whole-window repaints, %d rounds: UI thread per second min %.1f ms "
                "median %.1f ms max %.1f ms (%.0f%% busy at the median)\n",
                rounds, busy.min, busy.median, busy.max, busy.median / 10.0);
    std::printf("  of which 60 layouts of the changes: median %.1f ms, 60 draws of the window: median %.1f ms\n",
                spreadOf(layouts).median, spreadOf(draws).median);
    std::printf("10,000 progress notices + 60 frames of the event loop (what changed), %d rounds: UI thread per second "
                "min %.1f ms median %.1f ms max %.1f ms; of the second's 1000 ms the UI thread is busy %.2f "
                "(median)\n",
                rounds, busyOwn.min, busyOwn.median, busyOwn.max, busyOwn.median / 1000.0);
    leave(0);
}
