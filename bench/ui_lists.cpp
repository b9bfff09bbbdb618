// Lists that scale: the tile list, the table and the tree each filled with
// 10,000 items in pages of 100 (the layout a window runs after each page),
// then one wheel step with its repaint, then one append with its layout at
// 10,000 items and at 100. The lists take turns in every round (the order
// rotates), and a round fails loudly when a list holds fewer items than
// were added. Run by hand (offscreen, on quiet cores):
//   taskset -c 7 build/bench/bench/bench_ui_lists
// QM_BENCH_ROUNDS sets the rounds (default 5). The tree's rows are made as
// the device tree makes a folder's row (name, tip and picture), the table's
// as the file table makes a file's (three cells). Goals: the tree fills
// within 1.5x the table's time, the ratio taken round by round (the last
// line); an append with its layout costs the same at 10,000 items as at 100;
// a 10,000-item wheel step within 3x the 100-item one.
#include "BenchSupport.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIWin32.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonTreeUI.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Host {
    WindowBaseUI* window = new WindowBaseUI();
    CContainerUI* root = nullptr;
    Host()
    {
        window->create(L"bench", false, nullptr);
        root = static_cast<CContainerUI*>(window->GetPaintManager().FindControl(L"layout"));
        MoveWindow(window->GetHWND(), 0, 0, 900, 700, TRUE);
        ShowWindow(window->GetHWND(), SW_SHOWNORMAL);
        QCoreApplication::processEvents();
    }
    ~Host()
    {
        DestroyWindow(window->GetHWND());
        QCoreApplication::processEvents();
        delete window;
    }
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

// Each list appends one more item per call and tells how many it shows.
struct Adder {
    std::function<void()> add;
    std::function<size_t()> count;
};

Adder tilesIn(CContainerUI* root)
{
    auto* tiles = new CommonListUI();
    tiles->setItemSize(110, 140);
    root->Add(tiles);
    return {[tiles, i = 0]() mutable {
                auto* t = new CommonListItem();
                t->content->Add(label(L"文件" + std::to_wstring(i++) + L".jpg"));
                tiles->addItem(t);
            },
            [tiles] { return tiles->items.size(); }};
}

Adder tableIn(CContainerUI* root)
{
    auto* table = new CommonTableUI();
    root->Add(table);
    for (const wchar_t* title : {L"名称", L"大小", L"修改时间"}) {
        auto* b = new CommonTableHeaderButton();
        b->titleLabel->SetText(title);
        table->header->addColumn(b);
    }
    table->header->setColumnWidth(0, 300);
    table->header->setColumnWidth(1, 150);
    table->header->setColumnWidth(2, 200);
    return {[table, i = 0]() mutable {
                CommonTableRow* row = table->addRow();
                for (const std::wstring& text : {L"文件" + std::to_wstring(i++) + L".docx", std::wstring(L"2.00KB"),
                                                 std::wstring(L"2026-12-14 10:30")}) {
                    auto* cell = new CommonTableLabel();
                    cell->label->SetText(text.c_str());
                    table->addCell(row, cell);
                }
            },
            [table] { return table->rows.size(); }};
}

// Subfolders of one expanded folder, as the device tree receives them.
Adder treeIn(CContainerUI* root)
{
    auto* tree = new CommonTreeUI();
    root->Add(tree);
    auto* top = new CommonTreeItem();
    top->label->SetText(L"我的设备");
    tree->addRoot(top);
    top->setExpanded(true);
    return {[tree, top, i = 0]() mutable {
                // A folder's row as the device tree makes it: name, tip and
                // folder picture.
                auto* row = new CommonTreeItem();
                tree->addChild(top, row, false);
                row->showEntry(L"目录" + std::to_wstring(i++), L"png/folder_4.png");
            },
            // Rows in the tree's list below the top one, known as rows, and
            // showing their tip and the folder picture.
            [tree, top] {
                const size_t inList = static_cast<size_t>(std::max(0, tree->body->GetCount() - 1));
                size_t whole = 0;
                for (CommonTreeItem* row : tree->items[top].children)
                    if (!row->GetToolTip().empty() && row->icon->picture() &&
                        std::wstring(row->icon->picture()->GetBkImage()).find(L"folder_4.png") != std::wstring::npos)
                        ++whole;
                return std::min(inList, whole);
            }};
}

using Maker = Adder (*)(CContainerUI*);

struct ListKind {
    const char* name;
    Maker make;
};

// Appends n items in pages of 100, settling the layout after each page as
// the window does between deliveries; returns the time taken.
double fillInPages(Host& host, const Adder& list, int n)
{
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        list.add();
        if (i % 100 == 99 || i + 1 == n) host.settle();
    }
    return msSince(start);
}

// Gives up at once when a list shows fewer items than were added.
void expectCount(const char* what, const Adder& list, size_t n)
{
    const size_t shown = list.count();
    if (shown == n) return;
    std::printf("FAILED: the %s shows %zu items of the %zu added\n", what, shown, n);
    std::fflush(stdout);
    std::_Exit(1);
}

// Mean time of one append and the layout after it, with the list as it is.
double appendCost(Host& host, const Adder& list, size_t& n)
{
    const int appends = 50;
    const auto start = Clock::now();
    for (int i = 0; i < appends; ++i) {
        list.add();
        host.settle();
    }
    const double ms = msSince(start) / appends;
    n += appends;
    return ms;
}

struct Figures {
    std::vector<double> fill, step100, step10k, append100, append10k;
};

// One list's turn in a round: 100 items, then 10,000. It starts with an
// untimed fill of its own kind, as a window refilling its list does: the
// heap then holds what this list freed, not the 10,000 rows of another kind
// the last turn left (whichever list came next paid for sorting those, and
// its figure showed the order of the turns rather than its own cost).
void turn(const ListKind& kind, Figures& f)
{
    {
        Host host;
        Adder list = kind.make(host.root);
        (void)fillInPages(host, list, 10000);
        expectCount(kind.name, list, 10000);
    }
    for (int n : {100, 10000}) {
        Host host;
        Adder list = kind.make(host.root);
        const double fillMs = fillInPages(host, list, n);
        size_t added = static_cast<size_t>(n);
        expectCount(kind.name, list, added);
        host.paint();
        const int steps = 20;
        const auto t = Clock::now();
        for (int i = 0; i < steps; ++i) host.wheel(i % 2 == 0);
        const double stepMs = msSince(t) / steps;
        const double appendMs = appendCost(host, list, added);
        expectCount(kind.name, list, added);
        if (n == 100) {
            f.step100.push_back(stepMs);
            f.append100.push_back(appendMs);
        } else {
            f.fill.push_back(fillMs);
            f.step10k.push_back(stepMs);
            f.append10k.push_back(appendMs);
        }
    }
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> v)
{
    const bench::Summary s = bench::summarize(v);
    return {s.min, s.median, v.empty() ? 0 : *std::max_element(v.begin(), v.end())};
}

}  // namespace

int main(int argc, char** argv)
{
    CPaintManagerUI::PrepareEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const ListKind kinds[] = {{"tiles", &tilesIn}, {"table", &tableIn}, {"tree", &treeIn}};
    const int count = static_cast<int>(std::size(kinds));
    Figures figures[std::size(kinds)];
    const int rounds = bench::rounds(5);
    // One untimed turn each first: fonts and pictures load once.
    {
        Figures warm;
        for (const ListKind& kind : kinds) turn(kind, warm);
    }
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < count; ++k) {
            const int which = (round + k) % count;
            turn(kinds[which], figures[which]);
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
    // The tree against the table, each round's own ratio as well.
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) ratios.push_back(figures[2].fill[r] / figures[1].fill[r]);
    const Spread table = spreadOf(figures[1].fill), tree = spreadOf(figures[2].fill), ratio = spreadOf(ratios);
    std::printf("tree vs table, 10000 rows in pages of 100 (min / median / max of %d rounds): table %.1f / %.1f / "
                "%.1f ms, tree %.1f / %.1f / %.1f ms; ratio per round %.2f / %.2f / %.2f (goal <= 1.5)\n",
                rounds, table.min, table.median, table.max, tree.min, tree.median, tree.max, ratio.min, ratio.median,
                ratio.max);
    std::fflush(stdout);
    return 0;
}
