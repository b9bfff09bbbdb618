// Lists that scale: layout and one wheel step (with the repaint it causes)
// of the tile list, the table and the tree at 100 and 10,000 items; adding
// 10,000 items to each in pages of 100 with the layout a window runs after
// each page; and one append with its layout at 100 and at 10,000 items.
// Run by hand (offscreen):
//   build/bench/bench/bench_ui_lists
// Goals: a 10,000-item wheel step within 3x the 100-item one; an append
// with its layout costs the same at 10,000 items as at 100.
#include "platform/ui/UIHost.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIWin32.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonTreeUI.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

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
    // A full layout of the whole window.
    void layout()
    {
        window->GetPaintManager().NeedUpdate();
        window->GetPaintManager().UpdateLayout();
    }
    // The layout a window runs before it paints: whatever the changes since
    // the last one asked for.
    void settle() { window->GetPaintManager().UpdateLayout(); }
    void paint() { (void)window->GetHWND()->widget->grab(); }
    // Time spent in the wheel message, in a pending layout and in the repaint.
    double inWheel = 0, inLayout = 0, inPaint = 0;
    // One wheel notch at the middle of the window, then the repaint.
    void wheel(bool down)
    {
        const short delta = down ? -120 : 120;
        auto t = Clock::now();
        SendMessageW(window->GetHWND(), WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(delta)) << 16,
                     MAKELPARAM(450, 400));
        inWheel += msSince(t);
        t = Clock::now();
        window->GetPaintManager().UpdateLayout();
        inLayout += msSince(t);
        t = Clock::now();
        paint();
        inPaint += msSince(t);
    }
};

CLabelUI* label(const std::wstring& text)
{
    auto* l = new CLabelUI();
    l->SetText(text.c_str());
    return l;
}

// Each list appends one more item per call.
using Adder = std::function<void()>;

Adder tilesIn(CContainerUI* root)
{
    auto* tiles = new CommonListUI();
    tiles->setItemSize(110, 140);
    root->Add(tiles);
    return [tiles, i = 0]() mutable {
        auto* t = new CommonListItem();
        t->content->Add(label(L"文件" + std::to_wstring(i++) + L".jpg"));
        tiles->addItem(t);
    };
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
    return [table, i = 0]() mutable {
        CommonTableRow* row = table->addRow();
        for (const std::wstring& text : {L"文件" + std::to_wstring(i++) + L".docx", std::wstring(L"2.00KB"),
                                         std::wstring(L"2026-12-14 10:30")}) {
            auto* cell = new CommonTableLabel();
            cell->label->SetText(text.c_str());
            table->addCell(row, cell);
        }
    };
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
    return [tree, top, i = 0]() mutable {
        auto* row = new CommonTreeItem();
        row->label->SetText((L"目录" + std::to_wstring(i++)).c_str());
        tree->addChild(top, row, false);
    };
}

using Maker = Adder (*)(CContainerUI*);

// Appends n items in pages of 100, settling the layout after each page as
// the window does between deliveries; returns the time taken.
double fillInPages(Host& host, const Adder& add, int n)
{
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        add();
        if (i % 100 == 99 || i + 1 == n) host.settle();
    }
    return msSince(start);
}

void fill(Host& host, Maker make, int n) { fillInPages(host, make(host.root), n); }

void measure(const char* what, int n, Maker make)
{
    Host host;
    fill(host, make, n);
    auto t = Clock::now();
    host.layout();
    const double layoutMs = msSince(t);
    host.paint();
    const int steps = 40;
    t = Clock::now();
    for (int i = 0; i < steps; ++i) host.wheel(i % 2 == 0);
    const double stepMs = msSince(t) / steps;
    std::printf("%-6s %6d items: layout %8.2f ms, wheel step + repaint %7.3f ms (wheel %.3f, layout %.3f, "
                "paint %.3f)\n",
                what, n, layoutMs, stepMs, host.inWheel / steps, host.inLayout / steps, host.inPaint / steps);
}

void measurePages(const char* what, int n, Maker make)
{
    Host host;
    const double ms = fillInPages(host, make(host.root), n);
    std::printf("%-6s %6d items added in pages of 100, layout after each: %9.2f ms\n", what, n, ms);
}

// Mean times of one append and of the layout after it, with n items there.
struct AppendTimes {
    double append = 0, layout = 0;
};

AppendTimes appendCost(int n, Maker make)
{
    Host host;
    Adder add = make(host.root);
    fillInPages(host, add, n);
    const int rounds = 50;
    AppendTimes t;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        add();
        t.append += msSince(start) / rounds;
        start = Clock::now();
        host.settle();
        t.layout += msSince(start) / rounds;
    }
    return t;
}

void measureAppend(const char* what, Maker make)
{
    const AppendTimes small = appendCost(100, make);
    const AppendTimes large = appendCost(10000, make);
    std::printf("%-6s one append + layout: %7.3f + %7.3f ms at 100 items, %7.3f + %7.3f ms at 10000 (ratio %.1f)\n",
                what, small.append, small.layout, large.append, large.layout,
                (large.append + large.layout) / (small.append + small.layout));
}

}  // namespace

int main(int argc, char** argv)
{
    CPaintManagerUI::PrepareEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::pair<const char*, Maker> lists[] = {{"tiles", &tilesIn}, {"table", &tableIn}, {"tree", &treeIn}};
    for (int n : {100, 10000})
        for (const auto& [what, make] : lists) measure(what, n, make);
    for (const auto& [what, make] : lists) measurePages(what, 10000, make);
    for (const auto& [what, make] : lists) measureAppend(what, make);
    return 0;
}
