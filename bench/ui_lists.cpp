// Lists that scale: layout and one wheel step (with the repaint it causes)
// of the tile list, the table and the tree at 100 and 10,000 items, plus
// adding 10,000 tree rows in pages of 100. Run by hand (offscreen):
//   build/rel/bench/bench_ui_lists
// Goal: a 10,000-item wheel step within 3x the 100-item one.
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
    void layout()
    {
        window->GetPaintManager().NeedUpdate();
        window->GetPaintManager().UpdateLayout();
    }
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

void fillTiles(CContainerUI* root, int n)
{
    auto* tiles = new CommonListUI();
    tiles->setItemSize(110, 140);
    root->Add(tiles);
    for (int i = 0; i < n; ++i) {
        auto* t = new CommonListItem();
        t->content->Add(label(L"文件" + std::to_wstring(i) + L".jpg"));
        tiles->addItem(t);
    }
}

void fillTable(CContainerUI* root, int n)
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
    for (int i = 0; i < n; ++i) {
        CommonTableRow* row = table->addRow();
        for (const std::wstring& text : {L"文件" + std::to_wstring(i) + L".docx", std::wstring(L"2.00KB"),
                                         std::wstring(L"2026-12-14 10:30")}) {
            auto* cell = new CommonTableLabel();
            cell->label->SetText(text.c_str());
            table->addCell(row, cell);
        }
    }
}

// Children arrive in pages of 100, laid out after each page as the UI does.
double fillTree(Host& host, int n)
{
    auto* tree = new CommonTreeUI();
    host.root->Add(tree);
    auto* top = new CommonTreeItem();
    top->label->SetText(L"我的设备");
    tree->addRoot(top);
    top->setExpanded(true);
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        auto* row = new CommonTreeItem();
        row->label->SetText((L"目录" + std::to_wstring(i)).c_str());
        tree->addChild(top, row, false);
        if (i % 100 == 99) host.layout();
    }
    top->onChildrenLoaded();
    return msSince(start);
}

void measure(const char* what, int n, const std::function<void(Host&)>& fill)
{
    Host host;
    fill(host);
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

}  // namespace

int main(int argc, char** argv)
{
    CPaintManagerUI::PrepareEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int n : {100, 10000}) {
        measure("tiles", n, [n](Host& h) { fillTiles(h.root, n); });
        measure("table", n, [n](Host& h) { fillTable(h.root, n); });
        measure("tree", n, [n](Host& h) {
            const double addMs = fillTree(h, n);
            std::printf("tree   %6d rows added in pages of 100: %8.2f ms\n", n, addMs);
        });
    }
    return 0;
}
