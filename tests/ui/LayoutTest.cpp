// Layout helpers: centring templates, spacers, split rows and columns,
// scroll-bar skinning, label fitting and styling.
#include "ToolkitHarness.h"

#include "platform/ui/UIControls.h"
#include "platform/ui/UIScrollBar.h"
#include "ui/base/LayoutHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Width and height from GetPos, so they are meaningful only after a layout pass.
long w(CControlUI* c) { return c->GetPos().right - c->GetPos().left; }
long h(CControlUI* c) { return c->GetPos().bottom - c->GetPos().top; }
}  // namespace

// addCenteredInRow wraps a control in a row whose fixed height is the control's height;
// addCenteredInColumn wraps it in a column whose fixed width is the control's width.
TEST(E1Layout, CentringTemplatesPlaceAFixedCellInTheMiddle)
{
    E1Host<> host(400, 300);
    auto* column = new CVerticalLayoutUI();
    host.add(column);
    CLabelUI* label = addCenteredInRow<CLabelUI>(column, 100, 40);
    auto* row = new CHorizontalLayoutUI();
    column->Add(row);
    CControlUI* cell = addCenteredInColumn<CControlUI>(row, 50, 20);
    host.layout();

    // cellOf gives the wrapper, so the column's direct child is the wrapper row, not the label.
    CControlUI* labelRow = cellOf(label);
    ASSERT_NE(labelRow, nullptr);
    EXPECT_EQ(labelRow->GetParent(), column);
    EXPECT_EQ(labelRow->GetFixedHeight(), 40);
    EXPECT_EQ(w(label), 100);
    EXPECT_EQ(h(label), 40);
    const RECT& rr = labelRow->GetPos();
    // The margins left and right of the label must match: a 400-wide row with the 100-wide label
    // would leave 150 on each side.
    EXPECT_EQ(label->GetPos().left - rr.left, rr.right - label->GetPos().right);

    CControlUI* cellColumn = cellOf(cell);
    EXPECT_EQ(w(cellColumn), 50);
    EXPECT_EQ(w(cell), 50);
    EXPECT_EQ(h(cell), 20);
    const RECT& cr = cellColumn->GetPos();
    // One pixel of slack, because an odd leftover height cannot split evenly: a leftover of 21
    // gives 10 above and 11 below.
    EXPECT_LE(std::abs((cell->GetPos().top - cr.top) - (cr.bottom - cell->GetPos().bottom)), 1);

    // Hiding the wrapper removes the whole cell; the column takes no space.
    long before = w(cellColumn);
    ASSERT_GT(before, 0);
    auto* neighbour = new CControlUI();
    row->Add(neighbour);
    host.layout();
    long neighbourBefore = w(neighbour);
    cellColumn->SetVisible(false);
    host.layout();
    // The hidden column's whole width goes to the neighbour, so no empty wrapper is left taking
    // space.
    EXPECT_EQ(w(neighbour), neighbourBefore + before);
}

TEST(E1Layout, SizeZeroMeansTheControlFillsAlone)
{
    E1Host<> host(400, 300);
    auto* column = new CVerticalLayoutUI();
    host.add(column);
    // Width 0 with height 30: the filler is the row's only child and spans its full width.
    CContainerUI* filler = addCenteredInRow<CContainerUI>(column, 0, 30);
    auto* row = new CHorizontalLayoutUI();
    column->Add(row);
    CControlUI* tall = addCenteredInColumn<CControlUI>(row, 80, 0);
    // The one-size form fixes only the height, 24, so the label's column fills what the 80-wide
    // column leaves.
    CLabelUI* free = addCenteredInColumn<CLabelUI>(row, 24);
    host.layout();
    auto* fillerRow = static_cast<CContainerUI*>(cellOf(filler));
    EXPECT_EQ(fillerRow->GetCount(), 1);
    EXPECT_EQ(w(filler), w(fillerRow));
    auto* tallColumn = static_cast<CContainerUI*>(cellOf(tall));
    EXPECT_EQ(tallColumn->GetCount(), 1);
    EXPECT_EQ(h(tall), h(tallColumn));
    // The label form: its column has no fixed width and takes the rest.
    EXPECT_EQ(cellOf(free)->GetFixedWidth(), 0);
    EXPECT_EQ(h(free), 24);
    EXPECT_EQ(w(free), w(row) - 80);
}

TEST(E1Layout, SpacerAndSplitPanes)
{
    E1Host<> host(600, 1000);
    auto* column = new CVerticalLayoutUI();
    host.add(column);
    // The spacer is a plain child with a fixed height of 17.
    addSpacer(column, 17);
    EXPECT_EQ(column->GetItemAt(0)->GetFixedHeight(), 17);

    // The split row gets a minimum width, a 5-pixel separator in immediate mode, and a matching
    // 5-pixel right inset as the drag strip.
    CHorizontalLayoutUI* row = createSplitRow(100);
    EXPECT_EQ(row->GetMinWidth(), 100);
    EXPECT_EQ(row->GetSepWidth(), 5);
    EXPECT_TRUE(row->IsSepImmMode());
    EXPECT_EQ(row->GetInset(), MakeRect(0, 0, 5, 0));
    // This row was never added to a container, so nothing else deletes it.
    delete row;

    CVerticalLayoutUI* split = createSplitColumn(50);
    split->SetFixedHeight(300);
    column->Add(split);
    column->Add(new CControlUI());
    host.layout();
    // The maximum height is checked after layout; the drag below must stop at it.
    EXPECT_EQ(split->GetMaxHeight(), 700);
    EXPECT_EQ(split->GetSepHeight(), 5);
    EXPECT_EQ(split->GetInset(), MakeRect(0, 0, 0, 5));
    // Drag the bottom strip far down: the column stops at 700.
    long x = (split->GetPos().left + split->GetPos().right) / 2;
    // Two pixels above the bottom edge falls inside the 5-pixel bottom strip given by the inset.
    long y = split->GetPos().bottom - 2;
    host.press(MakePoint(x, y));
    host.move(MakePoint(x, y + 300), MK_LBUTTON);
    // The second move overshoots far past the 700 maximum; the height must still stop at 700.
    host.move(MakePoint(x, y + 800), MK_LBUTTON);
    host.release(MakePoint(x, y + 800));
    host.layout();
    EXPECT_EQ(h(split), 700);
}

TEST(E1Layout, SkinScrollBarsSkinsOnlyExistingBars)
{
    // At 192 DPI the scroll-bar thickness must be 32, which is scrollBarThickness(4) in the table
    // below.
    E1Host<> host(300, 300, 192);  // index 4
    auto* none = new CContainerUI();
    // The container has no bars and is never added to the host, so it is deleted here.
    skinScrollBars(none);  // no bars: nothing happens
    delete none;
    auto* vOnly = new CVerticalLayoutUI();
    vOnly->EnableScrollBar(true, false);
    host.add(vOnly);
    skinScrollBars(vOnly);
    // Only the vertical bar exists, so skinning must not create a horizontal one.
    ASSERT_NE(vOnly->GetVerticalScrollBar(), nullptr);
    EXPECT_EQ(vOnly->GetHorizontalScrollBar(), nullptr);
    EXPECT_EQ(vOnly->GetVerticalScrollBar()->GetFixedWidth(), 32);
    EXPECT_NE(std::wstring(vOnly->GetVerticalScrollBar()->GetThumbNormalImage()).find(L"png/scroll_bar_16.png"),
              std::wstring::npos);
    auto* both = new CVerticalLayoutUI();
    both->EnableScrollBar(true, true);
    host.add(both);
    skinScrollBars(both);
    EXPECT_EQ(both->GetHorizontalScrollBar()->GetFixedHeight(), 32);
    EXPECT_NE(std::wstring(both->GetHorizontalScrollBar()->GetThumbNormalImage()).find(L"png/scroll_bar_1.png"),
              std::wstring::npos);
    const int expected[9] = {18, 23, 27, 32, 37, 42, 47, 52, 57};
    // Thickness table for indexes 1 to 9, e.g. index 1 gives 18 and index 4 gives 32.
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(scrollBarThickness(i), expected[i - 1]);
}

TEST(E1Layout, ALongScrollBarThumbIsARoundedBarNotAnOval)
{
    E1Host<> host(400, 200);
    auto* box = new CHorizontalLayoutUI();
    box->EnableScrollBar(false, true);
    skinScrollBars(box);
    auto* wide = new CControlUI();
    // At 450 wide inside the 400-wide host, the box overflows, which makes the horizontal thumb
    // long.
    wide->SetFixedWidth(450);  // a little wider than the box: a long thumb
    box->Add(wide);
    host.add(box);
    const QImage image = host.paint();
    CScrollBarUI* bar = box->GetHorizontalScrollBar();
    ASSERT_TRUE(bar->IsVisible());
    const RECT t = bar->GetThumbRect();
    ASSERT_GT(t.right - t.left, 200);
    // The thumb's own grey, against the lighter track around it.
    const QRgb thumb = image.pixel((t.left + t.right) / 2, (t.top + t.bottom) / 2);
    // Counts a pixel as thumb when its grey differs from the thumb centre's grey by less than 12.
    auto filled = [&](long x, long y) { return std::abs(qGray(image.pixel(x, y)) - qGray(thumb)) < 12; };
    // Just beside its rounded ends the thumb reaches the bar's edges, as a
    // bar does; ends stretched with the rest would still be curving away.
    EXPECT_TRUE(filled(t.left + 15, t.top + 1));
    EXPECT_TRUE(filled(t.left + 15, t.bottom - 2));
    EXPECT_TRUE(filled(t.right - 16, t.top + 1));
    // The ends stay round: the corner shows the track, not the thumb.
    EXPECT_NE(image.pixel(t.left, t.top), image.pixel((t.left + t.right) / 2, (t.top + t.bottom) / 2));
}

TEST(E1Layout, LabelFittingAndStyling)
{
    E1Host<> host;
    auto* label = new CLabelUI();
    host.add(label);
    // Sets font index 2 and the text colour, plus centred text with an end ellipsis.
    styleLabel(label, 2, 0xFF123456, "center");
    EXPECT_EQ(label->GetFont(), 2);
    EXPECT_EQ(label->GetTextColor(), 0xFF123456u);
    EXPECT_TRUE(label->GetTextStyle() & DT_CENTER);
    EXPECT_TRUE(label->GetTextStyle() & DT_END_ELLIPSIS);
    fitLabelWidth(label);
    // With empty text, fitting leaves the fixed width at 0.
    EXPECT_EQ(label->GetFixedWidth(), 0);
    label->SetText(L"短");
    fitLabelWidth(label);
    int shortWidth = label->GetFixedWidth();
    EXPECT_GT(shortWidth, 0);
    label->SetText(L"短文本更长一些");
    fitLabelWidth(label);
    // Longer text must give a wider fixed width than the one-character text.
    EXPECT_GT(label->GetFixedWidth(), shortWidth);
    // Switching to left alignment drops DT_CENTER but keeps the font index set earlier.
    styleLabelLeft(label, 0xFF000001);
    EXPECT_FALSE(label->GetTextStyle() & DT_CENTER);
    EXPECT_EQ(label->GetFont(), 2);
}
