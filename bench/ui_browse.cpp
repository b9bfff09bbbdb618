// The browse views' cost by page size: a file page built from a device
// answer, laid out and painted, as tiles and as a table, with 100 and with
// 10,000 items. Run by hand (offscreen), at DPI index 1 and 4:
//   QM_BENCH_DPI=96  build/rel/bench/bench_ui_browse
//   QM_BENCH_DPI=192 build/rel/bench/bench_ui_browse
//   build/rel/bench/bench_ui_browse table 10000   (one case alone)
// Goal: painting the visible page does not grow with the items off screen,
// neither its first paint nor a repaint.
#include "browse/FileBrowse.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIWin32.h"
#include "support/TestShell.h"
#include "ui/common/CommonTableUI.h"
#include "ui/base/WindowBaseUI.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

Json::Value page(int n)
{
    Json::Value answer(Json::objectValue);
    answer["count"] = n;
    Json::Value& list = answer["contents"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
        Json::Value f(Json::objectValue);
        f["file_id"] = 100000 + i;
        f["file_name"] = "年度报告 " + std::to_string(i) + ".pdf";
        f["updated_time"] = 1765756800 + i;
        f["file_size"] = 1024 * (i + 1);
        f["is_exists_in_nas"] = true;
        list.append(f);
    }
    return answer;
}

void measure(bool tiles, int n)
{
    auto* window = new WindowBaseUI();
    window->create(L"bench", false, nullptr);
    auto* root = static_cast<CContainerUI*>(window->GetPaintManager().FindControl(L"layout"));
    MoveWindow(window->GetHWND(), 0, 0, 1200, 800, TRUE);
    ShowWindow(window->GetHWND(), SW_SHOWNORMAL);
    auto* view = new FileBrowse(0);
    root->Add(view);
    // The columns as the main window lays them out for its width.
    const int columns[] = {500, 180, 100, 150};
    for (unsigned i = 0; i < 4; ++i) view->table->header->setColumnWidth(i, columns[i]);
    QCoreApplication::processEvents();

    LabelListResult result;
    result.request.faccId = "vkhbench0001";
    result.request.labelId = "7";
    result.request.limit = n;
    result.answer = page(n);
    auto t = Clock::now();
    view->showLabelFiles(result);
    tiles ? view->showTileView() : view->showListView();
    const double buildMs = msSince(t);
    t = Clock::now();
    window->GetPaintManager().NeedUpdate();
    window->GetPaintManager().UpdateLayout();
    const double layoutMs = msSince(t);
    const int repaints = 20;
    // The page's first paint, then repaints of the same page.
    t = Clock::now();
    (void)window->GetHWND()->widget->grab();
    const double firstMs = msSince(t);
    t = Clock::now();
    for (int i = 0; i < repaints; ++i) (void)window->GetHWND()->widget->grab();
    const double paintMs = msSince(t) / repaints;
    std::printf("DPI index %d, %-5s %6d items: build %9.2f ms, layout %8.2f ms, first paint %8.3f ms, paint %7.3f ms\n",
                getDpiScaleIndex(), tiles ? "tiles" : "table", n, buildMs, layoutMs, firstMs, paintMs);
    DestroyWindow(window->GetHWND());
    QCoreApplication::processEvents();
    delete window;
}

}  // namespace

int main(int argc, char** argv)
{
    CPaintManagerUI::PrepareEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const char* dpi = std::getenv("QM_BENCH_DPI");
    const int value = dpi ? std::atoi(dpi) : 96;
    SetScreenDpiOverride(value, value);
    QApplication app(argc, argv);
    qmtest::windowShell();
    // One case alone (for a profiler): "tiles N" or "table N".
    if (argc == 3) {
        measure(std::string(argv[1]) == "tiles", std::atoi(argv[2]));
        return 0;
    }
    for (bool tiles : {true, false})
        for (int n : {100, 10000}) measure(tiles, n);
    return 0;
}
