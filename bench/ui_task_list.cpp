// The transfer list's UI thread under load: one second's worth of progress
// notices (10,000, spread over the 500 rows of a page, through the
// dispatcher's handler) in 60 frames, on two displays: offscreen, and an X
// server (Xvfb with openbox, started by the benchmark) as on a desktop. Two
// kinds of frame take turns within each run: the frames the event loop
// paints itself (only what the notices changed, as the window runs), and
// the worst case, a layout of the changes and a draw of the whole window
// each frame. Every round runs the window once on each display, each in a
// process of its own (the display is chosen when the program starts), the
// one to go first alternating; both inherit this process's processors, as
// do the X server and its window manager. A side fails loudly when a row
// does not show its last notice, when the window's own frames painted fewer
// than 55 of the 60 in any round (every frame's notices move rows in
// sight), or when the UI thread is busy more than a quarter of the second
// at the median of the rounds, on either display. The stores live in
// folders under TMPDIR, removed at the end (also on failure). Run by hand
// (Release, on quiet cores):
//   taskset -c 6,7 build/bench/bench/bench_ui_task_list
// QM_BENCH_ROUNDS sets the rounds (default 5, at least 5). One display
// alone, for a profile: bench_ui_task_list --side offscreen (or, with
// DISPLAY set, --side xcb), QM_BENCH_ROUNDS rounds in one process. Goal: at
// least 55 of the 60 frames painted, and the notices and the window's own
// frames of one second keep the UI thread busy for at most a quarter of it
// (the last lines); the UI thread's processor time is given beside the
// clock, as a loaded machine stretches the clock.
#include "BenchSupport.h"
#include "XDisplay.h"
#include "support/TestShell.h"
#include "results/TaskIds.h"
#include "store/DBHelper.h"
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
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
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

using bench::Spread;
using bench::spreadOf;

constexpr int kRows = 500;
constexpr int kNotices = 10000;
constexpr int64_t kFileBytes = int64_t(1) << 30;
constexpr int kFrames = 60;
constexpr int kFramesPainted = 55;
constexpr double kBusyShareGoal = 0.25;  // of each second, the window's own frames
// Rows between two notices in a row (prime to kRows, so every row takes its
// turn once in kRows notices).
constexpr int kStride = 7;

// The processor time this thread has run, in milliseconds.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One display: the window filled and measured for `rounds` rounds in this
// process; each round prints both kinds of frame and a line the driver
// reads ("RESULT own=<ms> owncpu=<ms> painted=<n> whole=<ms>").
int measure(int argc, char** argv, const char* platform, int rounds, int firstRound)
{
    qputenv("QT_QPA_PLATFORM", platform);
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    std::string home = QDir::tempPath().toStdString() + "/qm-bench-task-XXXXXX";
    if (!mkdtemp(home.data())) return 1;
    g_home = home;
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    QApplication app(argc, argv);
    qmtest::windowShell();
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
                auto u = std::make_unique<FileTaskUpdate>();
                u->kind = 1;
                u->deviceId = device;
                u->fileId = row + 1;
                u->status = 6;
                u->fileBytes = kFileBytes;
                u->transferredBytes = static_cast<int64_t>(i) * step % kFileBytes;
                lastBytes[static_cast<size_t>(row)] = u->transferredBytes;
                taskList.updateFileTask(*u);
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
    std::vector<double> own, ownCpu, whole;
    std::vector<int> ownPainted;
    for (int round = firstRound; round < firstRound + rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side + round) % 2 == 0) {
                const double cpu0 = threadCpuMs();
                own.push_back(oneSecond(ownFrame, painted));
                ownCpu.push_back(threadCpuMs() - cpu0);
                ownPainted.push_back(painted);
                std::printf("round %d (%s): window's own frames %.1f ms (%.0f%% busy; processor %.1f ms), %d of %d "
                            "frames painted\n",
                            round + 1, platform, own.back(), own.back() / 10.0, ownCpu.back(), painted, kFrames);
                // Every frame's notices move rows in sight: a frame that
                // paints nothing is a frame the window dropped.
                if (painted < kFramesPainted) {
                    std::printf("FAILED: the window painted %d of the %d frames (goal >= %d)\n", painted, kFrames,
                                kFramesPainted);
                    finish(1);
                }
            } else {
                whole.push_back(oneSecond(wholeWindow, painted));
                std::printf("round %d (%s): whole-window draws %.1f ms (%.0f%% busy)\n", round + 1, platform,
                            whole.back(), whole.back() / 10.0);
            }
            std::printf("RESULT own=%.3f owncpu=%.3f painted=%d whole=%.3f\n", own.empty() ? 0 : own.back(),
                        ownCpu.empty() ? 0 : ownCpu.back(), ownPainted.empty() ? 0 : ownPainted.back(),
                        whole.empty() ? 0 : whole.back());
            std::fflush(stdout);
        }
    }
    if (rounds > 1) {
        const Spread o = spreadOf(own), h = spreadOf(whole);
        std::printf("%s, %d rounds (min / median / max): window's own frames %.1f / %.1f / %.1f ms, whole-window "
                    "draws %.1f / %.1f / %.1f ms\n",
                    platform, rounds, o.min, o.median, o.max, h.min, h.median, h.max);
    }
    finish(0);
}

// What one run on one display gave, read from its RESULT lines.
struct SideResult {
    double own = 0, ownCpu = 0, whole = 0;
    int painted = 0;
};

// Runs this program on one display for one round; false (its output
// printed) when it failed or gave no result.
bool runSide(const std::string& self, const char* platform, int round, SideResult& out)
{
    const std::string command = "'" + self + "' --side " + platform + " --round " + std::to_string(round) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string output;
    char line[4096];
    bool got = false;
    while (std::fgets(line, sizeof line, pipe)) {
        output += line;
        if (std::strncmp(line, "RESULT ", 7) == 0)
            got = std::sscanf(line, "RESULT own=%lf owncpu=%lf painted=%d whole=%lf", &out.own, &out.ownCpu,
                              &out.painted, &out.whole) == 4;
    }
    const int status = ::pclose(pipe);
    if (status == 0 && got && out.own > 0 && out.whole > 0) return true;
    std::printf("%s", output.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // A run on one display (the driver's sides, or by hand for a profile).
    if (argc >= 3 && std::strcmp(argv[1], "--side") == 0) {
        const bool single = argc < 5 || std::strcmp(argv[3], "--round") != 0;
        return measure(argc, argv, argv[2], single ? bench::rounds(5) : 1, single ? 0 : std::atoi(argv[4]));
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const int rounds = std::max(5, bench::rounds(5));
    bench::TempFolder folder("qm_bench_task_display");
    if (!folder.valid()) {
        std::printf("FAILED: no temporary folder under %s\n", bench::tempRoot().c_str());
        return 1;
    }
    bench::printConditions("at the start");
    bench::XDisplay display;
    std::string failure;
    if (!display.start(XVFB_PATH, OPENBOX_PATH, folder.path(), failure)) {
        std::printf("FAILED: %s\n", failure.c_str());
        return 1;
    }
    const char* sides[] = {"offscreen", "xcb"};
    std::map<std::string, std::vector<double>> own, ownCpu, whole;
    std::map<std::string, std::vector<int>> painted;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        SideResult r[2];
        for (int k = 0; k < 2 && ok; ++k) {
            const int side = (round + k) % 2;
            ok = runSide(self, sides[side], round, r[side]);
            if (!ok) std::printf("FAILED: the %s side of round %d did not complete\n", sides[side], round + 1);
        }
        if (!ok) break;
        for (int side = 0; side < 2; ++side) {
            own[sides[side]].push_back(r[side].own);
            ownCpu[sides[side]].push_back(r[side].ownCpu);
            whole[sides[side]].push_back(r[side].whole);
            painted[sides[side]].push_back(r[side].painted);
        }
        std::printf("round %d (%s first): window's own frames offscreen %.1f ms (processor %.1f ms, %d painted), "
                    "Xvfb %.1f ms (processor %.1f ms, %d painted), Xvfb/offscreen %.2f; whole-window draws "
                    "offscreen %.1f ms, Xvfb %.1f ms\n",
                    round + 1, sides[round % 2], r[0].own, r[0].ownCpu, r[0].painted, r[1].own, r[1].ownCpu,
                    r[1].painted, r[1].own / r[0].own, r[0].whole, r[1].whole);
        std::fflush(stdout);
    }
    display.stop();
    if (!ok) {
        bench::printConditions("at the end");
        return 1;
    }
    std::vector<double> ratio;
    for (int i = 0; i < rounds; ++i) ratio.push_back(own["xcb"][i] / own["offscreen"][i]);
    std::printf("Xvfb over offscreen, window's own frames per round: %s\n",
                bench::spreadText(spreadOf(ratio), "%.2f").c_str());
    bool met = true;
    for (const char* side : sides) {
        const Spread o = spreadOf(own[side]), c = spreadOf(ownCpu[side]), h = spreadOf(whole[side]);
        const std::vector<int>& p = painted[side];
        const int fewest = *std::min_element(p.begin(), p.end());
        std::printf("%s: frames the window painted of the %d offered each second: %d to %d (goal >= %d); "
                    "10,000 notices + 60 whole-window layouts and draws (worst case): %.1f / %.1f / %.1f ms\n",
                    side, kFrames, fewest, *std::max_element(p.begin(), p.end()), kFramesPainted, h.min, h.median,
                    h.max);
        std::printf("%s: UI thread per second under 10,000 progress notices and 60 frames (min / median / max of %d "
                    "rounds): window's own frames %.1f / %.1f / %.1f ms (processor %.1f / %.1f / %.1f ms); busy "
                    "share %.3f / %.3f / %.3f (goal <= %.2f at the median)\n",
                    side, rounds, o.min, o.median, o.max, c.min, c.median, c.max, o.min / 1000.0, o.median / 1000.0,
                    o.max / 1000.0, kBusyShareGoal);
        if (fewest < kFramesPainted) {
            std::printf("FAILED: %s: the window painted %d of the %d frames in a round (goal >= %d)\n", side, fewest,
                        kFrames, kFramesPainted);
            met = false;
        }
        if (o.median / 1000.0 > kBusyShareGoal) {
            std::printf("FAILED: %s: the UI thread was busy %.3f of the second at the median (goal <= %.2f)\n", side,
                        o.median / 1000.0, kBusyShareGoal);
            met = false;
        }
    }
    bench::printConditions("at the end");
    return met ? 0 : 1;
}
