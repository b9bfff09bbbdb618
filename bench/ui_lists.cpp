// Lists that scale: the tile list, the table and the tree each filled with
// 10,000 items in pages of 100 (the layout a window runs after each page;
// also 1,000, for the growth), then one wheel step with its repaint, then
// one append with its layout at 10,000 items and at 100. The lists take turns in every round (the order
// rotates), and a round fails loudly when a list holds fewer items than
// were added. Run by hand (offscreen, on quiet cores):
//   taskset -c 6,7 build/bench/bench/bench_ui_lists
// QM_BENCH_ROUNDS sets the rounds (default 5). The table's rows are made as
// the file table makes a file's (three cells), the tiles as the tile view
// makes a file's. The tree is the save window's destination tree filled as
// the dispatcher fills it: a label's 10,000 sublabels arrive as listing
// pages of 100 (the device's answers, parsed, as the engine hands them
// over) and the save window's result handler applies each (its rows, the
// check against rows listed before, the end of the page's loading); an
// append is a page of one more sublabel.
// Goals: the tree fills within 1.5x the table's time (the ratio taken round
// by round, at the median of the rounds: the last line; FAILED otherwise;
// the UI thread's processor time for the same fills is given beside it, as
// a loaded machine stretches the clock); the tree's fill of 10,000 within
// 15x its fill of 1,000 at the median (linear: 10); an append with its layout costs
// the same at 10,000 items as at 100; a 10,000-item wheel step within 3x
// the 100-item one. The load average and the processors allowed are
// printed at the start and the end. The store the save window reads lives
// in a folder under TMPDIR, removed at the end.
#include "BenchSupport.h"
#include "engine/FileServiceRecords.h"
#include "results/TaskRecords.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIWin32.h"
#include "save/NasTreeUI.h"
#include "save/SaveResults.h"
#include "save/SaveWindow.h"
#include "support/TestShell.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonTreeUI.h"

#include <QApplication>

#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The store's folder, removed however the benchmark ends.
std::string g_home;

[[noreturn]] void finish(int code)
{
    bench::printConditions("at the end");
    std::error_code ec;
    if (!g_home.empty()) std::filesystem::remove_all(g_home, ec);
    std::fflush(stdout);
    std::_Exit(code);
}

[[noreturn]] void fail(const std::string& what)
{
    std::printf("FAILED: %s\n", what.c_str());
    finish(1);
}

// The window a list lives in: a bench window of its own, or an existing
// window (the save window, which is hidden again afterwards, never
// destroyed), at the same size.
struct Host {
    WindowBaseUI* window = nullptr;
    CContainerUI* root = nullptr;
    bool own = true;
    explicit Host(WindowBaseUI* existing)
    {
        own = existing == nullptr;
        window = own ? new WindowBaseUI() : existing;
        if (own) {
            window->create(L"bench", false, nullptr);
            root = static_cast<CContainerUI*>(window->GetPaintManager().FindControl(L"layout"));
        }
        MoveWindow(window->GetHWND(), 0, 0, 900, 700, TRUE);
        ShowWindow(window->GetHWND(), SW_SHOWNORMAL);
        QCoreApplication::processEvents();
    }
    ~Host()
    {
        if (!own) {
            ShowWindow(window->GetHWND(), SW_HIDE);
            QCoreApplication::processEvents();
            return;
        }
        DestroyWindow(window->GetHWND());
        QCoreApplication::processEvents();
        delete window;
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    // The layout a window runs before it paints: whatever the changes since
    // the last one asked for.
    void settle() { window->GetPaintManager().UpdateLayout(); }
    void paint() { (void)window->GetHWND()->widget->grab(); }
    // One wheel notch at the middle of the window, its layout and repaint.
    void wheel(bool down)
    {
        const short delta = down ? -120 : 120;
        SendMessageW(window->GetHWND(), WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(delta)) << 16,
                     MAKELPARAM(450, 400));
        window->GetPaintManager().UpdateLayout();
        paint();
    }
};

CLabelUI* label(const std::wstring& text)
{
    auto* l = new CLabelUI();
    l->SetText(text.c_str());
    return l;
}

// Each list appends `n` more items per call (the tree: one listing page of
// `n` entries) and tells how many it shows; `prepare` makes, untimed, what
// arrives from outside the UI thread for a fill of `fill` items in pages of
// 100 and `appends` appends of one (the tree: the listing pages); `end` runs
// before its window goes (the tree leaves no rows behind in the save window).
struct Adder {
    std::function<void(int n)> add;
    std::function<size_t()> count;
    std::function<void()> end;
    std::function<void(int fill, int appends)> prepare = [](int, int) {};
};

Adder tilesIn(Host& host)
{
    auto* tiles = new CommonListUI();
    tiles->setItemSize(110, 140);
    host.root->Add(tiles);
    return {[tiles, i = 0](int n) mutable {
                for (int k = 0; k < n; ++k) {
                    auto* t = new CommonListItem();
                    t->content->Add(label(L"文件" + std::to_wstring(i++) + L".jpg"));
                    tiles->addItem(t);
                }
            },
            [tiles] { return tiles->items.size(); }, [] {}};
}

Adder tableIn(Host& host)
{
    auto* table = new CommonTableUI();
    host.root->Add(table);
    for (const wchar_t* title : {L"名称", L"大小", L"修改时间"}) {
        auto* b = new CommonTableHeaderButton();
        b->titleLabel->SetText(title);
        table->header->addColumn(b);
    }
    table->header->setColumnWidth(0, 300);
    table->header->setColumnWidth(1, 150);
    table->header->setColumnWidth(2, 200);
    return {[table, i = 0](int n) mutable {
                for (int k = 0; k < n; ++k) {
                    CommonTableRow* row = table->addRow();
                    for (const std::wstring& text : {L"文件" + std::to_wstring(i++) + L".docx",
                                                     std::wstring(L"2.00KB"), std::wstring(L"2026-12-14 10:30")}) {
                        auto* cell = new CommonTableLabel();
                        cell->label->SetText(text.c_str());
                        table->addCell(row, cell);
                    }
                }
            },
            [table] { return table->rows.size(); }, [] {}};
}

// The save window's destination tree, filled through the save window's
// result handler as the dispatcher hands it the engine's listing pages. The
// bench's device has no connection: its row opens without the hook that
// asks a connected device, and the device's root is asked for by hand; the
// label's own expansion asks as a user's does. The listing requests go
// nowhere (the bench hands the answers over itself).
namespace savetree {

constexpr long long kLabel = 1000;
constexpr long long kFirstSublabel = 100000;

// One listing page as the engine hands it over: the device's answer, parsed.
std::unique_ptr<TreeChildrenResult> page(const std::string& device, long long listed, const std::wstring& parent,
                                         bool appended, long long firstId, int n)
{
    auto result = std::make_unique<TreeChildrenResult>();
    result->faccId = device;
    result->labelId = std::to_string(listed);
    result->offset = appended ? 1 : 0;
    result->requester = result->requesterCopy = 1;
    result->parents = {parent};
    result->appended = appended;
    Json::Value labels(Json::arrayValue);
    for (int k = 0; k < n; ++k) {
        Json::Value entry(Json::objectValue);
        entry["label_id"] = static_cast<Json::Int64>(firstId + k);
        entry["name"] = "目录" + std::to_string(firstId + k);
        entry["parent_id"] = static_cast<Json::Int64>(listed);
        labels.append(std::move(entry));
    }
    result->answer["labels"] = std::move(labels);
    result->answer["count"] = 10000;
    return result;
}

// The save window's handler of one page, as the dispatcher calls it.
void apply(std::unique_ptr<TreeChildrenResult> result)
{
    SaveResultHandlers().addSaveTreeChildren(*result);
}

}  // namespace savetree

Adder saveTreeIn(Host&)
{
    using namespace savetree;
    static int devices = 0;
    NasTreeUI::postListing = [](TreeChildrenRequest* request) { delete request; };
    SaveWindow* w = SaveWindow::getInstance();
    NasTreeUI* tree = w->tree;
    const std::string device = "vkhbench" + std::to_string(++devices);
    Json::Value d(Json::objectValue);
    d["faccid"] = device;
    d["accountType"] = 100;
    w->addDevice(d);
    CommonTreeItem* deviceRow = tree->findRow(device, L"0", L"");
    if (!deviceRow) fail("the save window's tree shows no row for the device");
    const auto hook = deviceRow->onExpandChanged;
    deviceRow->onExpandChanged = nullptr;
    deviceRow->setExpanded(true);
    deviceRow->onExpandChanged = hook;
    tree->requestSaveTreeChildren(device, L"0");
    apply(page(device, 0, L"", false, kLabel, 1));
    CommonTreeItem* labelRow = tree->findRow(device, std::to_wstring(kLabel), L"0");
    if (!labelRow) fail("the save window's tree shows no row for the label");
    labelRow->setExpanded(true);  // asks for the label's listing
    // The pages are made before they are applied, as the engine parses the
    // device's answers on a thread of its own: only the handler is timed.
    auto pages = std::make_shared<std::deque<std::unique_ptr<TreeChildrenResult>>>();
    auto next = std::make_shared<long long>(0);
    Adder adder{[device, pages, next](int n) {
                    std::unique_ptr<TreeChildrenResult> made;
                    if (!pages->empty() && pages->front()->answer["labels"].size() == static_cast<unsigned>(n)) {
                        made = std::move(pages->front());
                        pages->pop_front();
                    } else {
                        made = page(device, kLabel, L"0", *next > 0, kFirstSublabel + *next, n);
                    }
                    apply(std::move(made));
                    *next += n;
                },
            // Rows below the label that the tree knows as the label's
            // sublabels, shown with their tip and a folder picture.
            [tree, labelRow, device] {
                size_t whole = 0;
                for (CommonTreeItem* row : tree->items[labelRow].children) {
                    std::wstring text;
                    row->getText(text);
                    const std::wstring id = text.size() > 2 ? text.substr(2) : std::wstring();
                    const std::wstring picture = row->icon->picture() ? row->icon->picture()->GetBkImage() : L"";
                    if (tree->findRow(device, id, std::to_wstring(kLabel)) == row && !row->GetToolTip().empty() &&
                        picture.find(L"png/folder_") != std::wstring::npos && row->IsVisible())
                        ++whole;
                }
                return whole;
            },
            [w, device] { w->removeDevice(device); }};
    adder.prepare = [device, pages](int fill, int appends) {
        long long at = 0;
        for (; at < fill; at += 100) {
            const int n = static_cast<int>(std::min<long long>(100, fill - at));
            pages->push_back(page(device, kLabel, L"0", at > 0, kFirstSublabel + at, n));
        }
        for (int i = 0; i < appends; ++i, ++at)
            pages->push_back(page(device, kLabel, L"0", true, kFirstSublabel + at, 1));
    };
    return adder;
}

using Maker = Adder (*)(Host&);

struct ListKind {
    const char* name;
    Maker make;
    WindowBaseUI* (*window)();  // null: a bench window of its own
};

WindowBaseUI* saveWindow() { return SaveWindow::getInstance(); }

// The processor time this thread has run, in milliseconds: unlike the
// clock, it does not count the time other programs of a loaded machine
// held the processor.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Appends n items in pages of 100, settling the layout after each page as
// the window does between deliveries; returns the time taken (and the
// thread's processor time in `cpuMs`).
double fillInPages(Host& host, const Adder& list, int n, double* cpuMs = nullptr)
{
    const auto start = Clock::now();
    const double cpuStart = threadCpuMs();
    for (int i = 0; i < n; i += 100) {
        list.add(std::min(100, n - i));
        host.settle();
    }
    if (cpuMs) *cpuMs = threadCpuMs() - cpuStart;
    return msSince(start);
}

// Gives up at once when a list shows fewer items than were added.
void expectCount(const char* what, const Adder& list, size_t n)
{
    const size_t shown = list.count();
    if (shown != n) fail(std::string("the ") + what + " shows " + std::to_string(shown) + " items of the " +
                         std::to_string(n) + " added");
}

constexpr int kAppends = 50;

// Mean time of one append and the layout after it, with the list as it is.
double appendCost(Host& host, const Adder& list, size_t& n)
{
    const int appends = kAppends;
    const auto start = Clock::now();
    for (int i = 0; i < appends; ++i) {
        list.add(1);
        host.settle();
    }
    const double ms = msSince(start) / appends;
    n += appends;
    return ms;
}

struct Figures {
    std::vector<double> fill, fillCpu, fill1k, step100, step10k, append100, append10k;
};

// One list's turn in a round: 100 items, then 10,000. It starts with an
// untimed fill of its own kind, as a window refilling its list does: the
// heap then holds what this list freed, not the 10,000 rows of another kind
// the last turn left (whichever list came next paid for sorting those, and
// its figure showed the order of the turns rather than its own cost).
void turn(const ListKind& kind, Figures& f)
{
    auto window = [&] { return kind.window ? kind.window() : nullptr; };
    {
        Host host(window());
        Adder list = kind.make(host);
        list.prepare(10000, 0);
        (void)fillInPages(host, list, 10000);
        expectCount(kind.name, list, 10000);
        list.end();
    }
    for (int n : {100, 1000, 10000}) {
        Host host(window());
        Adder list = kind.make(host);
        list.prepare(n, kAppends);
        double fillCpuMs = 0;
        const double fillMs = fillInPages(host, list, n, &fillCpuMs);
        size_t added = static_cast<size_t>(n);
        expectCount(kind.name, list, added);
        if (n == 1000) {  // the fill alone: its growth to 10,000
            f.fill1k.push_back(fillMs);
            list.end();
            continue;
        }
        host.paint();
        const int steps = 20;
        const auto t = Clock::now();
        for (int i = 0; i < steps; ++i) host.wheel(i % 2 == 0);
        const double stepMs = msSince(t) / steps;
        const double appendMs = appendCost(host, list, added);
        expectCount(kind.name, list, added);
        list.end();
        if (n == 100) {
            f.step100.push_back(stepMs);
            f.append100.push_back(appendMs);
        } else {
            f.fill.push_back(fillMs);
            f.fillCpu.push_back(fillCpuMs);
            f.step10k.push_back(stepMs);
            f.append10k.push_back(appendMs);
        }
    }
}

using bench::Spread;
using bench::spreadOf;

constexpr double kTreeGoal = 1.5;  // the tree's fill over the table's, at the median of the rounds
// The tree's fill of 10,000 over its fill of 1,000, at the median of the
// rounds: linear is 10 (a quadratic fill gave about 190).
constexpr double kGrowthGoal = 15;

}  // namespace

int main(int argc, char** argv)
{
    CPaintManagerUI::PrepareEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    g_home = bench::tempHome("qm_bench_lists_");
    setenv("QUILLMERE_HOME", g_home.c_str(), 1);
    QApplication app(argc, argv);
    qmtest::windowShell();
    bench::printConditions("at the start");
    DBHelper& db = DBHelper::getInstance();
    if (db.createMainTables()) db.upgradeMainTables();
    const ListKind kinds[] = {
        {"tiles", &tilesIn, nullptr}, {"table", &tableIn, nullptr}, {"tree", &saveTreeIn, &saveWindow}};
    const int count = static_cast<int>(std::size(kinds));
    Figures figures[std::size(kinds)];
    const int rounds = bench::rounds(5);
    // One untimed turn each first: fonts and pictures load once.
    {
        Figures warm;
        for (const ListKind& kind : kinds) turn(kind, warm);
    }
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < count; ++k) {
            const int which = (round + k) % count;
            turn(kinds[which], figures[which]);
        }
        std::printf("round %d (%s first): 10000 items in pages of 100: tiles %.1f ms, table %.1f ms, tree %.1f ms; "
                    "tree/table %.2f; the UI thread's processor time: table %.1f ms, tree %.1f ms, tree/table %.2f; "
                    "1000 items: table %.1f ms, tree %.1f ms, growth to 10000 table %.1fx, tree %.1fx\n",
                    round + 1, kinds[round % count].name, figures[0].fill.back(), figures[1].fill.back(),
                    figures[2].fill.back(), figures[2].fill.back() / figures[1].fill.back(),
                    figures[1].fillCpu.back(), figures[2].fillCpu.back(),
                    figures[2].fillCpu.back() / figures[1].fillCpu.back(), figures[1].fill1k.back(),
                    figures[2].fill1k.back(), figures[1].fill.back() / figures[1].fill1k.back(),
                    figures[2].fill.back() / figures[2].fill1k.back());
        std::fflush(stdout);
    }
    std::printf("over %d rounds, min / median / max:\n", rounds);
    for (int k = 0; k < count; ++k) {
        const Figures& f = figures[k];
        const Spread fill = spreadOf(f.fill), s100 = spreadOf(f.step100), s10k = spreadOf(f.step10k),
                     a100 = spreadOf(f.append100), a10k = spreadOf(f.append10k);
        std::printf("%-5s 10000 items in pages of 100: %8.2f / %8.2f / %8.2f ms\n", kinds[k].name, fill.min,
                    fill.median, fill.max);
        std::printf("%-5s wheel step + repaint: %.3f / %.3f / %.3f ms at 100 items, %.3f / %.3f / %.3f ms at 10000 "
                    "(ratio of medians %.2f)\n",
                    kinds[k].name, s100.min, s100.median, s100.max, s10k.min, s10k.median, s10k.max,
                    s10k.median / s100.median);
        std::printf("%-5s one append + layout: %.4f / %.4f / %.4f ms at 100 items, %.4f / %.4f / %.4f ms at 10000 "
                    "(ratio of medians %.2f)\n",
                    kinds[k].name, a100.min, a100.median, a100.max, a10k.min, a10k.median, a10k.max,
                    a10k.median / a100.median);
    }
    // The tree against the table, each round's own ratio.
    std::vector<double> ratios, cpuRatios;
    for (int r = 0; r < rounds; ++r) {
        ratios.push_back(figures[2].fill[r] / figures[1].fill[r]);
        cpuRatios.push_back(figures[2].fillCpu[r] / figures[1].fillCpu[r]);
    }
    std::vector<double> tableGrowth, treeGrowth;
    for (int r = 0; r < rounds; ++r) {
        tableGrowth.push_back(figures[1].fill[r] / figures[1].fill1k[r]);
        treeGrowth.push_back(figures[2].fill[r] / figures[2].fill1k[r]);
    }
    const Spread tree1k = spreadOf(figures[2].fill1k), table1k = spreadOf(figures[1].fill1k),
                 tableG = spreadOf(tableGrowth), treeG = spreadOf(treeGrowth);
    std::printf("1000 items in pages of 100: table %.1f / %.1f / %.1f ms, tree %.1f / %.1f / %.1f ms; growth from "
                "1000 to 10000 per round: table %.1f / %.1f / %.1f, tree %.1f / %.1f / %.1f (goal for the tree <= "
                "%.0f at the median; linear is 10)\n",
                table1k.min, table1k.median, table1k.max, tree1k.min, tree1k.median, tree1k.max, tableG.min,
                tableG.median, tableG.max, treeG.min, treeG.median, treeG.max, kGrowthGoal);
    const Spread cpu = spreadOf(cpuRatios);
    std::printf("the UI thread's processor time for the same fills, tree/table per round %.2f / %.2f / %.2f\n",
                cpu.min, cpu.median, cpu.max);
    const Spread table = spreadOf(figures[1].fill), tree = spreadOf(figures[2].fill), ratio = spreadOf(ratios);
    std::printf("save window's tree (its result handler, listing pages of 100) vs table, 10000 rows in pages of 100 "
                "(min / median / max of %d rounds): table %.1f / %.1f / %.1f ms, tree %.1f / %.1f / %.1f ms; ratio "
                "per round %.2f / %.2f / %.2f (goal <= %.1f at the median)\n",
                rounds, table.min, table.median, table.max, tree.min, tree.median, tree.max, ratio.min, ratio.median,
                ratio.max, kTreeGoal);
    if (ratio.median > kTreeGoal)
        fail("the tree took " + std::to_string(ratio.median) + "x the table's time at the median of the rounds");
    if (treeG.median > kGrowthGoal)
        fail("the tree's fill grew " + std::to_string(treeG.median) + "x from 1000 to 10000 rows at the median");
    finish(0);
}
