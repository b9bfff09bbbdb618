// The transfer list's UI thread under load: one second's worth of progress
// notices (10,000, spread over the 500 rows of a page, through the
// dispatcher's handler) in 60 frames. Two kinds of frame take
// turns in every round: the frames the event loop paints itself (only what
// the notices changed, as the window runs), and the worst case, a layout of
// the changes and a draw of the whole window each frame. A side fails
// loudly when a row does not show its last notice, or when the window's own
// frames painted fewer than 55 of the 60 (every frame's notices move rows in
// sight), or when the UI thread is busy more than a quarter of the second at
// the median of the rounds. The store lives in a folder under TMPDIR, removed
// at the end (also on failure). Run by hand (offscreen, on a quiet core):
//   QT_QPA_PLATFORM=offscreen QT_ENABLE_HIGHDPI_SCALING=0 taskset -c 7 build/rel/bench/bench_ui_task_list
// QM_BENCH_ROUNDS sets the rounds (default 5). Goal: at least 55 of the 60
// frames painted, and the notices and the window's own frames of one second
// keep the UI thread busy for at most a quarter of it (the last line).
#include "BenchSupport.h"
#include "helper/tasks/TaskIds.h"
#include "helper/dbhelper/DBHelper.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIWin32.h"
#include "task/TaskResults.h"
#include "task/TaskWidgets.h"
#include "task/TaskWindow.h"
#include "ui/common/CommonTableUI.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QObject>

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

// The store's folder, removed however the benchmark ends.
std::string g_home;

[[noreturn]] void finish(int code)
{
    std::fflush(stdout);
    std::error_code ec;
    if (!g_home.empty()) std::filesystem::remove_all(g_home, ec);
    std::_Exit(code);
}

[[noreturn]] void fail(const char* what)
{
    std::printf("FAILED: %s\n", what);
    finish(1);
}

// Counts the paints of the window's widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> v)
{
    const bench::Summary s = bench::summarize(v);
    return {s.min, s.median, v.empty() ? 0 : *std::max_element(v.begin(), v.end())};
}

constexpr int kRows = 500;
constexpr int kNotices = 10000;
constexpr int64_t kFileBytes = int64_t(1) << 30;
constexpr int kFrames = 60;
constexpr int kFramesPainted = 55;
constexpr double kBusyShareGoal = 0.25;  // of each second, the window's own frames
// Rows between two notices in a row (prime to kRows, so every row takes its
// turn once in kRows notices).
constexpr int kStride = 7;

}  // namespace

int main(int argc, char** argv)
{
    std::string home = QDir::tempPath().toStdString() + "/qm-bench-task-XXXXXX";
    if (!mkdtemp(home.data())) return 1;
    g_home = home;
    setenv("QUILLMERE_HOME", home.c_str(), 1);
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
    for (int i = 0; i < kRows; ++i) {
        UploadFileInfo r;
        r.fileId = i + 1;
        r.localPath = L"/home/u/file" + std::to_wstring(i) + L".bin";
        r.fileBytes = kFileBytes;
        r.transferStatus = 6;
        page.uploads.push_back(r);
    }
    w->onUploadPageLoaded(page);
    if (w->uploadsTable->rows.size() != static_cast<size_t>(kRows)) fail("the page does not show its 500 rows");
    MoveWindow(w->GetHWND(), 0, 0, 1400, 900, TRUE);
    ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
    QCoreApplication::processEvents();
    PaintCounter counter;
    w->GetHWND()->widget->installEventFilter(&counter);

    // The worst case: a layout of what the notices changed and a draw of
    // the whole window.
    auto wholeWindow = [&] {
        w->GetPaintManager().UpdateLayout();
        (void)w->GetHWND()->widget->grab();
    };
    // As the window itself repaints: the event loop paints what the notices
    // marked as changed.
    auto ownFrame = [] { QCoreApplication::processEvents(); };

    // One second's worth of notices (each second moves the bars on, never
    // past the whole file) in 60 frames. The rows take their notices in a
    // stride across the page, as transfers running side by side report, so
    // every frame's share moves a few rows in sight as well as many below;
    // then every row must show its last notice. Gives the time taken and
    // the frames in which the window painted.
    int64_t step = 50000;
    std::vector<int64_t> lastBytes(kRows, -1);
    TaskListResultHandlers taskList;
    auto oneSecond = [&](const std::function<void()>& frame, int& paintedFrames) {
        paintedFrames = 0;
        const auto t0 = Clock::now();
        int i = 0;
        for (int f = 0; f < kFrames; ++f) {
            for (const int end = (f + 1) * kNotices / kFrames; i < end; ++i) {
                const int row = static_cast<int>(static_cast<int64_t>(i) * kStride % kRows);
                auto* u = new FileTaskUpdate;
                u->kind = 1;
                u->deviceId = device;
                u->fileId = row + 1;
                u->status = 6;
                u->fileBytes = kFileBytes;
                u->transferredBytes = static_cast<int64_t>(i) * step % kFileBytes;
                lastBytes[static_cast<size_t>(row)] = u->transferredBytes;
                TaskPayload payload(u);
                taskList.updateFileTask(payload);
            }
            const int before = counter.paints;
            frame();
            if (counter.paints > before) ++paintedFrames;
        }
        const double ms = msSince(t0);
        for (int row = 0; row < kRows; ++row) {
            const int64_t last = lastBytes[static_cast<size_t>(row)];
            CommonTableRow* r = nullptr;
            w->uploadRows.findValue(row + 1, r);
            auto* progress = r ? dynamic_cast<TaskProgress*>(w->uploadsTable->getCell(r, 2)) : nullptr;
            if (!progress || progress->percent != static_cast<int32_t>(last * 100 / kFileBytes))
                fail("a row does not show its last progress notice");
        }
        step += 50000;
        return ms;
    };

    int painted = 0;
    (void)oneSecond(ownFrame, painted);  // untimed: fonts and pictures load once
    std::vector<double> own, whole;
    std::vector<int> ownPainted;
    const int rounds = bench::rounds(5);
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side + round) % 2 == 0) {
                own.push_back(oneSecond(ownFrame, painted));
                ownPainted.push_back(painted);
                std::printf("round %d: window's own frames %.1f ms (%.0f%% busy), %d of %d frames painted\n",
                            round + 1, own.back(), own.back() / 10.0, painted, kFrames);
                // Every frame's notices move rows in sight: a frame that
                // paints nothing is a frame the window dropped.
                if (painted < kFramesPainted) {
                    std::printf("FAILED: the window painted %d of the %d frames (goal >= %d)\n", painted, kFrames,
                                kFramesPainted);
                    finish(1);
                }
            } else {
                whole.push_back(oneSecond(wholeWindow, painted));
                std::printf("round %d: whole-window draws %.1f ms (%.0f%% busy)\n", round + 1, whole.back(),
                            whole.back() / 10.0);
            }
            std::fflush(stdout);
        }
    }
    const Spread o = spreadOf(own), h = spreadOf(whole);
    std::printf("frames the window painted of the %d offered each second: %d to %d (goal >= %d)\n", kFrames,
                *std::min_element(ownPainted.begin(), ownPainted.end()),
                *std::max_element(ownPainted.begin(), ownPainted.end()), kFramesPainted);
    std::printf("10,000 notices + 60 whole-window layouts and draws (worst case): %.1f / %.1f / %.1f ms "
                "(%.0f%% busy at the median)\n",
                h.min, h.median, h.max, h.median / 10.0);
    std::printf("UI thread per second under 10,000 progress notices and 60 frames (min / median / max of %d "
                "rounds): window's own frames %.1f / %.1f / %.1f ms, whole-window draws %.1f / %.1f / %.1f ms; "
                "busy share (own frames) %.3f / %.3f / %.3f (goal <= %.2f)\n",
                rounds, o.min, o.median, o.max, h.min, h.median, h.max, o.min / 1000.0, o.median / 1000.0,
                o.max / 1000.0, kBusyShareGoal);
    // The goal holds for the median of the rounds.
    if (o.median / 1000.0 > kBusyShareGoal) {
        std::printf("FAILED: the UI thread was busy %.3f of the second at the median (goal <= %.2f)\n",
                    o.median / 1000.0, kBusyShareGoal);
        finish(1);
    }
    finish(0);
}
