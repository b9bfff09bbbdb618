// Renders the list widgets, pager, retry panel and a menu to PNG files
// in the screenshot folder (e2_shots/) at DPI index 1 and 4, to look at.
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonMenuUI.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonTreeUI.h"
#include "ui/common/PageUI.h"

#include "HostWindowHarness.h"

#include "platform/ui/UIRender.h"
#include "platform/ui/UIWin32.h"
#include "ui/common/CommonButton.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonWindowButtons.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {
// The pager of the gallery being built.
PageUI* g_pager = nullptr;

// True when the saved picture exists and is not one flat colour.
bool isDrawing(const std::string& path, int width, int height)
{
    // The picture is read back with QImage, so a missing or unreadable file gives a null image and
    // counts as not drawn, as does one whose size differs from the window's.
    QImage img(QString::fromStdString(path));
    if (img.isNull() || img.width() != width || img.height() != height)
        return false;
    const QRgb first = img.pixel(0, 0);
    // Only every third pixel in each direction is compared with the top-left one: for 1100x700
    // that is 367 by 234 samples. A picture whose only differing pixels all fall between the
    // samples still counts as flat.
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            if (img.pixel(x, y) != first)
                return true;
    // Every sampled pixel matched the corner colour.
    return false;
}

// Every visible text of these labels fits its box with the fonts it is
// drawn with: nothing elided or clipped. Returns how many were checked.
int expectTextsFit(const std::vector<CLabelUI*>& labels)
{
    // Only labels that reach the two comparisons are counted, whether they pass or fail, so
    // callers can tell that the check saw anything at all.
    int checked = 0;
    for (CLabelUI* l : labels) {
        // Null, hidden and empty labels are skipped and not counted.
        if (!l || !l->IsVisible() || std::wstring(l->GetText()).empty())
            continue;
        bool shown = true;
        // A label can report itself visible while an ancestor is hidden, so the whole parent chain
        // must be visible before its box means anything.
        for (CControlUI* c = l; c; c = c->GetParent())
            shown = shown && c->IsVisible();
        if (!shown)
            continue;
        const RECT r = l->GetPos();
        // The need is measured with the label's own font through its own paint manager and then
        // compared with its laid-out box. Each failure message carries the text as UTF-8, so a
        // report names the label that overflowed.
        const SIZE need = CRenderEngine::GetTextSize(nullptr, l->GetManager(), l->GetText().c_str(), l->GetFont(), 0);
        EXPECT_LE(need.cx, r.right - r.left) << QString::fromStdWString(l->GetText().c_str()).toStdString();
        EXPECT_LE(need.cy, r.bottom - r.top) << QString::fromStdWString(l->GetText().c_str()).toStdString();
        ++checked;
    }
    return checked;
}

// The pager's fixed labels plus the label of each of its buttons must fit, and more than five must
// be checked. A pager whose labels are mostly hidden or empty fails even when nothing overflows.
void expectPagerTextsFit(PageUI& pager)
{
    std::vector<CLabelUI*> labels = {pager.countLabel, pager.leftEllipsis, pager.rightEllipsis, pager.jumpLabel,
                                     pager.pageUnitLabel};
    for (CommonButton* b : pager.allButtons())
        labels.push_back(b->label);
    EXPECT_GT(expectTextsFit(labels), 5);
}

// The size cells of the gallery's table.
std::vector<CLabelUI*> g_sizeLabels;

// Returns a new centred label styled with font index 2. It belongs to whichever container it is
// added to.
CLabelUI* text(const wchar_t* t)
{
    auto* l = new CLabelUI();
    styleLabel(l, 2, 0xFF1F1C1B, "center");
    l->SetText(t);
    return l;
}

// Every size is chosen by dpiIndex: index 1 gets the small value and any other index gets the
// large one. Each tree item gets its text before it joins the tree and its icon and expansion
// after.
void buildGallery(CContainerUI* root, int dpiIndex)
{
    auto* page = new CHorizontalLayoutUI();
    root->Add(page);

    // Left: tree above the retry panel.
    auto* left = new CVerticalLayoutUI();
    left->SetFixedWidth(dpiIndex == 1 ? 300 : 520);
    page->Add(left);
    auto* tree = new CommonTreeUI();
    left->Add(tree);
    auto* dev = new CommonTreeItem();
    dev->label->SetText(L"我的设备");
    tree->addRoot(dev);
    dev->setIcon(L"png/vkh.png", false);
    dev->setExpanded(true);
    for (const wchar_t* name : {L"照片", L"文档", L"视频"}) {
        auto* r = new CommonTreeItem();
        r->label->SetText(name);
        tree->addChild(dev, r, false);
        r->setIcon(L"png/folder_2.png", false);
    }
    // Called once all three children are added. The second root is expanded but never gets this
    // call.
    dev->onChildrenLoaded();
    auto* pc = new CommonTreeItem();
    pc->label->SetText(L"办公电脑");
    tree->addRoot(pc);
    pc->setIcon(L"png/vkp.png", false);
    pc->setExpanded(true);  // loading
    // The current item and the drawn selection are set separately, both on the first root.
    tree->setCurrentItem(dev);
    dev->select();
    left->Add(new CommonRetryUI());

    // Right: tiles, table and pager.
    auto* right = new CVerticalLayoutUI();
    page->Add(right);
    auto* tiles = new CommonListUI();
    tiles->SetFixedHeight(dpiIndex == 1 ? 200 : 380);
    tiles->setItemSize(dpiIndex == 1 ? 110 : 190, dpiIndex == 1 ? 140 : 240);
    right->Add(tiles);
    std::vector<CommonListItem*> made;
    for (const wchar_t* name : {L"旅行.jpg", L"报告.docx", L"音乐.mp3", L"备份", L"演示.pptx", L"表格.xlsx"}) {
        auto* t = new CommonListItem();
        t->content->Add(text(name));
        tiles->addItem(t);
        made.push_back(t);
    }
    // Tiles are picked by insertion order: the second and third names.
    tiles->selectItems({made[1], made[2]});

    auto* table = new CommonTableUI();
    right->Add(table);
    const wchar_t* titles[] = {L"名称", L"大小", L"修改时间"};
    for (const wchar_t* title : titles) {
        auto* b = new CommonTableHeaderButton();
        b->titleLabel->SetText(title);
        table->header->addColumn(b);
    }
    // Only the first column is sortable and shows its arrow; the other headers stay plain.
    table->header->columns[0]->sortable = true;
    table->header->columns[0]->sortArrow->setChecked(true);
    table->header->columns[0]->sortArrowCell()->SetVisible(true);
    // The size and time columns of the browse view at these indexes.
    const int scale = dpiIndex == 1 ? 1 : 2;
    table->header->setColumnWidth(0, 260 * scale);
    table->header->setColumnWidth(1, dpiIndex == 1 ? 150 : 300);
    table->header->setColumnWidth(2, dpiIndex == 1 ? 180 : 300);
    struct Row {
        const wchar_t* name;
        int64_t done, total;
        bool badge;
    } rows[] = {{L"报告.docx", 2048, 2048, false}, {L"旅行.jpg", 524288, 3145728, true}, {L"说明", 0, 0, false}};
    std::vector<CommonTableRow*> made2;
    for (const Row& r : rows) {
        CommonTableRow* row = table->addRow();
        auto* name = new CommonTableName();
        table->addCell(row, name);
        name->setName(r.name, true);
        name->setBadgeVisible(r.badge);
        auto* bytes = new CommonTableBytes();
        bytes->doneBytes = r.done;
        bytes->totalBytes = r.total;
        // The text is built from doneBytes and totalBytes, so it has to come after both are set.
        bytes->updateText();
        table->addCell(row, bytes);
        // Collected for renderAt's fit check, which expects exactly these three labels and then
        // clears the list.
        g_sizeLabels.push_back(bytes->label);
        auto* when = new CommonTableLabel();
        when->label->SetText(L"2026-12-14 10:30");
        table->addCell(row, when);
        made2.push_back(row);
    }
    table->selectRow(made2[1]);

    auto* pager = new PageUI();
    // Kept in a global because buildGallery returns nothing and renderAt checks the pager's labels
    // and pixels afterwards.
    g_pager = pager;
    pager->SetFixedHeight(dpiIndex == 1 ? 40 : 72);
    pager->countLabel->SetText(L"共 2000 项");
    right->Add(pager);
    // layoutWindowed runs after paging is set and after the pager has joined the right column.
    pager->setPaging(2000, 400, 100);
    pager->layoutWindowed();
}


void renderAt(int dpi, int dpiIndex)
{
    // The window size, like the widget sizes, depends on the index: 1100x700 at index 1 and
    // 2000x1300 at index 4.
    const int w = dpiIndex == 1 ? 1100 : 2000, h = dpiIndex == 1 ? 700 : 1300;
    E2Host host(w, h, dpi);
    // Stops this run before anything is built if the host's DPI does not give the expected scale
    // index.
    ASSERT_EQ(getDpiScaleIndex(), dpiIndex);
    buildGallery(host.root, dpiIndex);
    host.paint();  // size reports settle the table columns
    const std::string name = "e2_gallery_index" + std::to_string(dpiIndex);
    // host.shot saves the window to a PNG named after the index and returns its path.
    std::string path = host.shot(name);
    EXPECT_TRUE(isDrawing(path, w, h)) << path;
    expectPagerTextsFit(*g_pager);
    EXPECT_EQ(expectTextsFit(g_sizeLabels), 3);  // "512.00KB/ 3.00MB" included
    // The list is global, so without clearing it the second index's run would see six labels and
    // fail the count of three.
    g_sizeLabels.clear();
    // The "..." gaps of the pager are drawn.
    {
        // The saved picture is read again and the pixels inside the left ellipsis's laid-out box
        // are counted as dark when their grey is below 200. This relies on GetPos being in the
        // same coordinates as the screenshot.
        QImage img(QString::fromStdString(path));
        RECT r = g_pager->leftEllipsis->GetPos();
        int dark = 0;
        for (long y = r.top; y < r.bottom; ++y)
            for (long x = r.left; x < r.right; ++x)
                if (qGray(img.pixel(int(x), int(y))) < 200)
                    ++dark;
        EXPECT_GT(dark, 0);
    }

    // The menu is its own window, popped up and captured apart from the host.
    CommonMenuUI menu;
    const wchar_t* labels[] = {L"打开", L"下载", L"上传", L"重命名", L"删除"};
    std::vector<CommonMenuButton*> rows;
    for (const wchar_t* l : labels) {
        auto* row = new CommonMenuButton();
        row->label->SetText(l);
        row->checkMark->SetVisible(true);
        menu.addItem(row);
        rows.push_back(row);
        // A spaced separator goes in right after the second item.
        if (rows.size() == 2)
            menu.addSpacedSeparator();
    }
    // Each row shows a different extra: a ticked mark, the more icon, the backup icon, the explain
    // icon and a badge count.
    rows[0]->checkMark->setChecked(true);
    cellOf(rows[1]->moreIcon)->SetVisible(true);
    cellOf(rows[2]->backupIcon)->SetVisible(true);
    cellOf(rows[3]->explainIcon)->SetVisible(true);
    rows[4]->setBadgeCount(12345);
    menu.popup(20, 20);
    // Layout is forced and pending Qt events are run before capture, so the popup is sized and
    // painted when its window image is saved.
    menu.GetPaintManager().UpdateLayout();
    QCoreApplication::processEvents();
    std::string menuPath = ScreenshotDir("e2_shots") + "/e2_menu_index" + std::to_string(dpiIndex) + ".png";
    // The path is built by hand in the same screenshot folder; the menu image is checked against
    // the menu's own width and height.
    ASSERT_TRUE(SaveWindowImage(menu.GetHWND(), menuPath));
    EXPECT_TRUE(isDrawing(menuPath, menu.width, menu.height)) << menuPath;
}

}  // namespace

TEST(E2Gallery, RendersAtIndex1)
{
    // 96 DPI must map to scale index 1.
    renderAt(96, 1);
}

TEST(E2Gallery, RendersAtIndex4)
{
    // 192 DPI must map to scale index 4.
    renderAt(192, 4);
}

// The text-measuring window of the first index must not measure a pager
// built later at another index.
TEST(E2Gallery, APagerBuiltAtASecondIndexFitsItsTexts)
{
    // Each pass builds a fresh host in the same process; the 192 DPI pass shows the pager is
    // measured at its own index after the 96 DPI one.
    for (int dpi : {96, 192}) {
        E2Host host(900, 200, dpi);
        auto* pager = new PageUI();
        pager->SetFixedHeight(dpi == 96 ? 40 : 72);
        pager->countLabel->SetText(L"共 2000 项");
        host.add(pager);
        pager->setPaging(2000, 400, 100);
        pager->layoutWindowed();
        host.layout();
        host.paint();
        expectPagerTextsFit(*pager);
    }
}
