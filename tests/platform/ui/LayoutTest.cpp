// Layout of containers: fixed and stretching children, child padding,
// margins, hidden children, min/max, float children, tiles, scrolling and
// the list's header.
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

// One child of a case. fixed 0 means the child stretches, and minSize or maxSize of 0 means that
// bound is not set. margin is applied through SetPadding.
struct Child {
    int fixed = 0;
    int minSize = 0;
    int maxSize = 0;
    bool visible = true;
    RECT margin;
};

// Builders for the case table. Each one starts from a default Child and changes a single field.
Child Fixed(int n) { Child c; c.fixed = n; return c; }
Child Flex() { return Child(); }
Child FlexMax(int n) { Child c; c.maxSize = n; return c; }
Child FlexMin(int n) { Child c; c.minSize = n; return c; }
Child Hidden() { Child c; c.visible = false; return c; }
Child WithMargin(Child c, RECT m) { c.margin = m; return c; }

// length is the box's main-axis size; the cross axis is always 50. expected holds one pair per
// visible child only.
struct LinearCase {
    const char* name;
    bool vertical;
    int length;
    int childPadding;
    std::vector<Child> children;
    std::vector<std::pair<long, long>> expected;  // main-axis start/end per visible child
};

class LinearLayoutTest : public ::testing::TestWithParam<LinearCase> {};

TEST_P(LinearLayoutTest, PlacesChildrenAlongTheAxis)
{
    const LinearCase& tc = GetParam();
    // The test frees only the box. The children are created with new and handed to it through Add.
    std::unique_ptr<CContainerUI> box(tc.vertical ? static_cast<CContainerUI*>(new CVerticalLayoutUI())
                                                  : static_cast<CContainerUI*>(new CHorizontalLayoutUI()));
    box->SetChildPadding(tc.childPadding);
    std::vector<CControlUI*> kids;
    for (const Child& c : tc.children) {
        auto* k = new CControlUI();
        if (tc.vertical) {
            k->SetFixedHeight(c.fixed);
            // Zero means "not set", so only nonzero bounds are applied.
            if (c.minSize) k->SetMinHeight(c.minSize);
            if (c.maxSize) k->SetMaxHeight(c.maxSize);
        } else {
            k->SetFixedWidth(c.fixed);
            if (c.minSize) k->SetMinWidth(c.minSize);
            if (c.maxSize) k->SetMaxWidth(c.maxSize);
        }
        k->SetPadding(c.margin);
        k->SetVisible(c.visible);
        box->Add(k);
        // Hidden children have no entry in expected, so kids keeps only the visible ones to line
        // up index by index.
        if (c.visible) kids.push_back(k);
    }
    // SetPos runs the layout.
    box->SetPos(tc.vertical ? MakeRect(0, 0, 50, tc.length) : MakeRect(0, 0, tc.length, 50));
    // Asserting the count first stops the loop from indexing past expected when a case is
    // miscounted.
    ASSERT_EQ(kids.size(), tc.expected.size());
    for (size_t i = 0; i < kids.size(); ++i) {
        const RECT& r = kids[i]->GetPos();
        long start = tc.vertical ? r.top : r.left;
        long end = tc.vertical ? r.bottom : r.right;
        EXPECT_EQ(start, tc.expected[i].first) << tc.name << " child " << i;
        EXPECT_EQ(end, tc.expected[i].second) << tc.name << " child " << i;
    }
}

// Traces of the cases in order. Case 0: 400 - 100 - 2*10 = 280 is split into two 140s. Case 1: the
// hidden child takes no padding either, so 400 - 10 = 390 splits into 195 each. Case 2: 300 minus
// the capped 50 leaves 250, or 125 each. Case 3: only 10 px remain, but the minimum of 40 wins and
// the child ends at 130, past the box. Case 4: margins of 5 and 7 put the child at 5-55, and the
// flex child starts at 62. Case 5: 101 becomes 50 + 51. Case 6: 80 + 80 runs to 160. Test names
// come from the index.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinearLayoutTest,
    ::testing::Values(
        LinearCase{"fixed and two stretching, padding 10", false, 400, 10, {Fixed(100), Flex(), Flex()},
                   {{0, 100}, {110, 250}, {260, 400}}},
        LinearCase{"hidden child takes no space", false, 400, 10, {Flex(), Hidden(), Flex()}, {{0, 195}, {205, 400}}},
        LinearCase{"max clamps and the rest goes to the others", true, 300, 0, {FlexMax(50), Flex(), Flex()},
                   {{0, 50}, {50, 175}, {175, 300}}},
        LinearCase{"min is honoured when space runs out", true, 100, 0, {Fixed(90), FlexMin(40)}, {{0, 90}, {90, 130}}},
        LinearCase{"margins surround a child", false, 200, 0, {WithMargin(Fixed(50), MakeRect(5, 0, 7, 0)), Flex()},
                   {{5, 55}, {62, 200}}},
        LinearCase{"odd pixels go to the last stretching child", false, 101, 0, {Flex(), Flex()}, {{0, 50}, {50, 101}}},
        LinearCase{"fixed children larger than the box keep their size", false, 100, 0, {Fixed(80), Fixed(80)},
                   {{0, 80}, {80, 160}}}),
    [](const ::testing::TestParamInfo<LinearCase>& info) { return "case" + std::to_string(info.index); });

TEST(Layout, CrossAxisFillsUnlessFixedAndHonoursInsetAndMargins)
{
    CHorizontalLayoutUI row;
    row.SetInset(MakeRect(1, 2, 3, 4));
    auto* fill = new CControlUI();
    auto* small = new CControlUI();
    small->SetFixedHeight(20);
    small->SetPadding(MakeRect(0, 6, 0, 0));
    row.Add(fill);
    row.Add(small);
    row.SetPos(MakeRect(10, 10, 210, 110));
    // The inset leaves x 11..207 and y 12..106. The two stretching children split the 196 px width
    // into 98 each. fill takes the full height. small starts 6 below the top at 18 and keeps its
    // height of 20, ending at 38.
    EXPECT_EQ(fill->GetPos(), MakeRect(11, 12, 109, 106));
    // Aligned to the top (after its margin), never centred by the layout.
    EXPECT_EQ(small->GetPos(), MakeRect(109, 18, 207, 38));
}

TEST(Layout, PlainContainerStacksChildrenOverItsClientArea)
{
    CContainerUI stack;
    stack.SetInset(MakeRect(1, 1, 1, 1));
    auto* a = new CControlUI();
    auto* b = new CControlUI();
    b->SetFixedWidth(30);
    b->SetFixedHeight(10);
    stack.Add(a);
    stack.Add(b);
    stack.SetPos(MakeRect(0, 0, 100, 50));
    // Each child starts at the client area's top-left. An unsized child fills the area; a sized
    // child keeps its size.
    EXPECT_EQ(a->GetPos(), MakeRect(1, 1, 99, 49));
    EXPECT_EQ(b->GetPos(), MakeRect(1, 1, 31, 11));
    // Later children are on top for the hit test.
    EXPECT_EQ(stack.FindControlAt(MakePoint(5, 5)), b);
    // (50,40) lies outside b's 30 x 10, so a is hit.
    EXPECT_EQ(stack.FindControlAt(MakePoint(50, 40)), a);
}

TEST(Layout, NestedContainersAndHiddenWrapperRemoveTheWholeCell)
{
    CVerticalLayoutUI col;
    auto* top = new CHorizontalLayoutUI();
    top->SetFixedHeight(40);
    auto* spacerL = new CControlUI();
    auto* icon = new CControlUI();
    icon->SetFixedWidth(20);
    auto* spacerR = new CControlUI();
    top->Add(spacerL);
    top->Add(icon);
    top->Add(spacerR);
    auto* body = new CControlUI();
    col.Add(top);
    col.Add(body);
    col.SetPos(MakeRect(0, 0, 100, 200));
    // The two spacers split the 100 - 20 px left by the icon, 40 each.
    EXPECT_EQ(icon->GetPos(), MakeRect(40, 0, 60, 40));  // centred by spacers
    EXPECT_EQ(body->GetPos(), MakeRect(0, 40, 100, 200));
    top->SetVisible(false);
    // SetPos is called again so the hidden wrapper is laid out away.
    col.SetPos(MakeRect(0, 0, 100, 200));
    EXPECT_EQ(body->GetPos(), MakeRect(0, 0, 100, 200));
}

TEST(Layout, FloatChildrenKeepTheirOwnPlace)
{
    CVerticalLayoutUI col;
    auto* a = new CControlUI();
    auto* band = new CControlUI();
    band->SetFloat(true);
    auto* pinned = new CControlUI();
    // pinned gets no SetFloat call. Once it has a float position, a still takes the whole area and
    // pinned sits at (5,5,25,15) offset by the container's origin (100,100).
    pinned->SetFloatPos(MakeRect(5, 5, 25, 15));
    col.Add(a);
    col.Add(band);
    col.Add(pinned);
    col.SetPos(MakeRect(100, 100, 200, 300));
    // Float children take no space in the layout...
    EXPECT_EQ(a->GetPos(), MakeRect(100, 100, 200, 300));
    // ...one with a relative position sits there...
    EXPECT_EQ(pinned->GetPos(), MakeRect(105, 105, 125, 115));
    // ...and one placed by its owner stays where it was put.
    band->SetPos(MakeRect(110, 120, 150, 160));
    // A new layout leaves band where SetPos put it.
    col.SetPos(MakeRect(100, 100, 200, 300));
    EXPECT_EQ(band->GetPos(), MakeRect(110, 120, 150, 160));
}

// n columns fit when n*116 + (n-1)*8 <= width. Three columns need 348 + 16 = 364, so 364 gives 3
// and 363 gives 2. Even a width of 50 gives one column.
TEST(Layout, TileColumnsComeFromTheWidth)
{
    struct Case {
        int width;
        int expectedColumns;
    } cases[] = {{400, 3}, {363, 2}, {364, 3}, {50, 1}};
    for (const Case& c : cases) {
        CTileLayoutUI tiles;
        tiles.SetItemSize(MakeSize(116, 136));
        tiles.SetChildPadding(8);
        std::vector<CControlUI*> items;
        for (int i = 0; i < 5; ++i) {
            items.push_back(new CControlUI());
            tiles.Add(items.back());
        }
        items[1]->SetVisible(false);
        tiles.SetPos(MakeRect(0, 0, c.width, 1000));
        EXPECT_EQ(tiles.GetColumns(), c.expectedColumns) << c.width;
        // The hidden tile leaves no gap: the 4th visible tile starts the
        // second row when there are 3 columns.
        if (c.expectedColumns == 3) {
            // The visible tiles are 0, 2, 3, 4. Tile 3 is third in row one, starting at 2 * (116 +
            // 8) = 248. Tile 4 opens row two at 136 + 8 = 144.
            EXPECT_EQ(items[3]->GetPos(), MakeRect(248, 0, 364, 136));
            EXPECT_EQ(items[4]->GetPos(), MakeRect(0, 144, 116, 280));
        }
    }
}

TEST(Layout, VerticalScrollBarAppearsAndScrollingMovesChildren)
{
    CVerticalLayoutUI col;
    col.EnableScrollBar(true, false);
    std::vector<CControlUI*> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(new CControlUI());
        rows.back()->SetFixedHeight(200);
        col.Add(rows.back());
    }
    col.SetPos(MakeRect(0, 0, 100, 300));
    ASSERT_NE(col.GetVerticalScrollBar(), nullptr);
    EXPECT_TRUE(col.GetVerticalScrollBar()->IsVisible());
    // 3 * 200 = 600 px of content in a 300 px view gives a range of 300.
    EXPECT_EQ(col.GetScrollRange().cy, 300);
    int bar = col.GetVerticalScrollBar()->GetFixedWidth();
    // The rows lose the scroll bar's width.
    EXPECT_EQ(rows[0]->GetPos().right, 100 - bar);
    col.SetScrollPos(MakeSize(0, 100));
    EXPECT_EQ(rows[0]->GetPos().top, -100);
    EXPECT_EQ(rows[1]->GetPos().top, 100);
    // Beyond the range is clamped.
    col.SetScrollPos(MakeSize(0, 5000));
    EXPECT_EQ(col.GetScrollPos().cy, 300);
    // Content that fits hides the bar and resets the position.
    rows[0]->SetVisible(false);
    rows[1]->SetVisible(false);
    // Only the 200 px of row 2 remains visible, and it fits in 300. The bar hides, and row 2
    // regains the full width of 100.
    col.SetPos(MakeRect(0, 0, 100, 300));
    EXPECT_FALSE(col.GetVerticalScrollBar()->IsVisible());
    EXPECT_EQ(col.GetScrollPos().cy, 0);
    EXPECT_EQ(rows[2]->GetPos(), MakeRect(0, 0, 100, 200));
}

TEST(Layout, ListHeaderScrollsWithWideRows)
{
    CListUI list;
    list.EnableScrollBar(true, true);
    auto* h1 = new CControlUI();
    h1->SetFixedWidth(300);
    h1->SetFixedHeight(30);
    list.GetHeader()->Add(h1);
    auto* row = new CHorizontalLayoutUI();
    row->SetFixedHeight(40);
    row->SetMinWidth(300);
    list.Add(row);
    list.SetPos(MakeRect(0, 0, 200, 200));
    EXPECT_EQ(list.GetCount(), 1);
    // The header spans the list's 200 px width, and its 30 px height comes from h1.
    EXPECT_EQ(list.GetHeader()->GetPos(), MakeRect(0, 0, 200, 30));
    EXPECT_EQ(row->GetPos().top, 30);
    // The row's minimum width of 300 exceeds the 200 px view. This is what makes the horizontal
    // bar appear.
    EXPECT_EQ(row->GetPos().right - row->GetPos().left, 300);
    ASSERT_NE(list.GetHorizontalScrollBar(), nullptr);
    EXPECT_TRUE(list.GetHorizontalScrollBar()->IsVisible());
    list.SetScrollPos(MakeSize(50, 0));
    EXPECT_EQ(row->GetPos().left, -50);
    // A horizontal scroll moves the header's contents along with the rows.
    EXPECT_EQ(h1->GetPos().left, -50);
    // Hiding the header gives the rows the whole height.
    list.GetHeader()->SetVisible(false);
    list.SetPos(MakeRect(0, 0, 200, 200));
    EXPECT_EQ(row->GetPos().top, 0);
}

TEST(Layout, SeparatorDragResizesTheLayoutWithinItsMinimum)
{
    uitest::TestWindow w;
    ASSERT_NE(w.Open(600, 200), nullptr);
    auto* cols = new CHorizontalLayoutUI();
    w.Layout()->Add(cols);
    auto* box = new CHorizontalLayoutUI();
    box->SetFixedWidth(150);
    box->SetMinWidth(100);
    // With a right inset of 5, the separator is the last 5 px of box. x = right - 2 falls inside
    // it, and 20 px to the left does not.
    box->SetSepWidth(5);
    box->SetSepImmMode(true);
    box->SetInset(MakeRect(0, 0, 5, 0));
    box->Add(new CLabelUI());
    cols->Add(box);
    cols->Add(new CControlUI());
    w.GetPaintManager().UpdateLayout();
    long x = box->GetPos().right - 2;
    long y = box->GetPos().top + 5;
    SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    EXPECT_EQ(w.GetPaintManager().GetCursorShape(), CPaintManagerUI::CURSOR_SIZEWE);
    SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(x - 20, y));
    EXPECT_EQ(w.GetPaintManager().GetCursorShape(), CPaintManagerUI::CURSOR_ARROW);
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 40, y));
    EXPECT_EQ(box->GetFixedWidth(), 190);
    // 150 - 200 would be negative, so the width is clamped to the minimum of 100.
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x - 200, y));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x - 200, y));
    EXPECT_EQ(box->GetFixedWidth(), 100);
    w.GetPaintManager().UpdateLayout();
    EXPECT_EQ(box->GetWidth(), 100);
    DestroyWindow(w);
}

// A row that counts how often it lays out its children.
struct CountingRow : CHorizontalLayoutUI {
    int layouts = 0;
    SIZE LayoutChildren(const RECT& rc) override
    {
        ++layouts;
        return CHorizontalLayoutUI::LayoutChildren(rc);
    }
};

// Walks the tree in order, collecting each control's position and, for containers, the vertical
// scroll bar's position. The order of the tree makes two collections comparable entry by entry.
// GetInterface(L"Container") gives null for controls that are not containers.
void collectRects(CControlUI* c, std::vector<RECT>& out)
{
    out.push_back(c->GetPos());
    if (auto* box = static_cast<CContainerUI*>(c->GetInterface(L"Container"))) {
        for (CControlUI* child : box->GetChildren()) collectRects(child, out);
        if (box->GetVerticalScrollBar()) out.push_back(box->GetVerticalScrollBar()->GetPos());
    }
}

// 30 rows of 40 px give 1200 px of content in a 400 px view. A scroll must move every nested rect
// to where a full layout at the same offset would put it, without calling LayoutChildren on any
// row.
TEST(Layout, ScrollingMovesNestedChildrenExactlyAsALayoutWouldWithoutLayingOut)
{
    CVerticalLayoutUI col;
    col.EnableScrollBar(true, false);
    std::vector<CountingRow*> rows;
    for (int i = 0; i < 30; ++i) {
        auto* row = new CountingRow();
        row->SetFixedHeight(40);
        row->Add(new CLabelUI());
        auto* inner = new CVerticalLayoutUI();  // a scrolling box inside a row
        inner->EnableScrollBar(true, false);
        for (int k = 0; k < 3; ++k) {
            auto* c = new CControlUI();
            c->SetFixedHeight(30);
            inner->Add(c);
        }
        row->Add(inner);
        col.Add(row);
        rows.push_back(row);
    }
    auto* floating = new CControlUI();
    floating->SetFloat(true);
    floating->SetFloatPos(MakeRect(5, 5, 25, 25));
    col.Add(floating);
    col.SetPos(MakeRect(0, 0, 300, 400));
    // The counters are cleared after the first layout so only scrolling is measured.
    for (CountingRow* r : rows) r->layouts = 0;

    // The offsets move forward, back, and to 800, which is the end of the 1200 - 400 range.
    for (long y : {37L, 500L, 12L, 800L}) {
        col.SetScrollPos(MakeSize(0, y));
        for (CountingRow* r : rows) EXPECT_EQ(r->layouts, 0);
        std::vector<RECT> scrolled, laidOut;
        collectRects(&col, scrolled);
        // A full layout with the scroll position kept gives the reference rects.
        col.SetPos(MakeRect(0, 0, 300, 400));  // the full layout at the same position
        collectRects(&col, laidOut);
        EXPECT_EQ(scrolled, laidOut) << y;
        // The float child keeps its relative place at every offset.
        EXPECT_EQ(floating->GetPos(), MakeRect(5, 5, 25, 25));
        for (CountingRow* r : rows) r->layouts = 0;
    }
}

// What the window shows and which control a point hits, on a grid.
struct Seen {
    QImage image;
    std::vector<CControlUI*> hits;
};

// Grabs the host's pixels and samples FindControl every 11 px across and every 7 px down.
Seen Look(uitest::TestWindow& w)
{
    Seen s;
    s.image = w.Host()->grab().toImage();
    for (long y = 0; y < 400; y += 7)
        for (long x = 0; x < 300; x += 11) s.hits.push_back(w.GetPaintManager().FindControl(MakePoint(x, y)));
    return s;
}

TEST(Layout, ScrolledListPaintsAndHitsAsAFullLayoutDoes)
{
    uitest::TestWindow w;
    ASSERT_NE(w.Open(300, 400), nullptr);
    auto* col = new CVerticalLayoutUI();
    col->EnableScrollBar(true, false);
    col->SetChildPadding(3);
    w.Layout()->Add(col);
    std::vector<CVerticalLayoutUI*> inners;
    for (int i = 0; i < 200; ++i) {
        auto* row = new CHorizontalLayoutUI();
        // Row heights range from 20 to 64 px, since (i*7) % 45 runs from 0 to 44.
        row->SetFixedHeight(20 + (i * 7) % 45);  // rows of different heights
        row->SetBkColor(0xFF000000 | static_cast<DWORD>(i * 0x010307));
        // Rows 5, 22, 39 and so on are hidden.
        row->SetVisible(i % 17 != 5);
        auto* cell = new CControlUI();
        cell->SetFixedWidth(40 + i % 60);
        cell->SetBkColor(0xFF00FF00 ^ static_cast<DWORD>(i));
        row->Add(cell);
        if (i % 9 == 0) {  // a scrolling box inside some rows
            auto* inner = new CVerticalLayoutUI();
            inner->EnableScrollBar(true, false);
            for (int k = 0; k < 6; ++k) {
                auto* c = new CControlUI();
                c->SetFixedHeight(9);
                c->SetBkColor(0xFF0000FF ^ static_cast<DWORD>(k * 0x3000));
                inner->Add(c);
            }
            row->Add(inner);
            inners.push_back(inner);
        }
        col->Add(row);
    }
    auto* floating = new CControlUI();
    floating->SetFloat(true);
    floating->SetFloatPos(MakeRect(200, 10, 240, 50));
    floating->SetBkColor(0xFFFF00FF);
    col->Add(floating);
    CPaintManagerUI& pm = w.GetPaintManager();
    pm.UpdateLayout();
    // Inner offsets are set up front so they have to survive the outer scrolls.
    for (CVerticalLayoutUI* inner : inners) inner->SetScrollPos(MakeSize(0, 13));

    // Several steps between layouts, so offsets pile up before each look.
    const std::vector<std::vector<long>> walks = {{40}, {80, 120, 2000}, {1990, 5}, {0}, {777, 778}, {100000}};
    for (const auto& walk : walks) {
        for (long y : walk) col->SetScrollPos(MakeSize(0, y));
        const Seen scrolled = Look(w);
        // NeedUpdate marks the layout dirty, so UpdateLayout runs the full layout that the
        // scrolled state is compared against.
        pm.NeedUpdate();
        pm.UpdateLayout();
        const Seen laidOut = Look(w);
        EXPECT_TRUE(scrolled.image == laidOut.image) << walk.back();
        EXPECT_EQ(scrolled.hits, laidOut.hits) << walk.back();
    }
    DestroyWindow(w);
}


// Appending in pages, with the window's own layout after each page: the
// children of the earlier pages are not laid out again, and every place,
// every pixel and every hit equals what a full layout gives.
struct AppendCase {
    const char* name;
    std::function<CContainerUI*()> make;
};

// A row of a page: its height varies; some hold a cell, some are hidden.
CountingRow* PageRow(int i)
{
    auto* row = new CountingRow();
    row->SetFixedHeight(18 + (i * 7) % 31);
    row->SetFixedWidth(90 + (i * 13) % 70);  // the horizontal box reads widths
    row->SetBkColor(0xFF000000 | static_cast<DWORD>(i * 0x010307));
    row->SetVisible(i % 23 != 4);
    auto* cell = new CControlUI();
    cell->SetFixedWidth(10 + i % 40);
    cell->SetBkColor(0xFF00FF00 ^ static_cast<DWORD>(i));
    row->Add(cell);
    return row;
}

std::vector<RECT> Places(CContainerUI* box)
{
    std::vector<RECT> out;
    collectRects(box, out);
    return out;
}

class AppendLayoutTest : public ::testing::TestWithParam<AppendCase> {};

// Six pages of 25 rows each. After every page's update, the older rows must not have been laid
// out, and places, pixels and hits must match a forced full layout.
TEST_P(AppendLayoutTest, PagesAppendedPlacePaintAndHitAsAFullLayout)
{
    uitest::TestWindow w;
    ASSERT_NE(w.Open(300, 400), nullptr);
    CPaintManagerUI& pm = w.GetPaintManager();
    CContainerUI* box = GetParam().make();
    w.Layout()->Add(box);
    pm.UpdateLayout();
    std::vector<CountingRow*> rows;
    for (int page = 0; page < 6; ++page) {
        // Counters are cleared before the page, so they count only this page's update.
        for (CountingRow* r : rows) r->layouts = 0;
        for (int k = 0; k < 25; ++k) {
            rows.push_back(PageRow(static_cast<int>(rows.size())));
            box->Add(rows.back());
        }
        if (page == 3) {  // scrolled to the middle while the next page comes
            box->SetScrollPos(MakeSize(30, 250));
        }
        // Adding children must mark the manager as needing a layout; otherwise UpdateLayout would
        // not run.
        ASSERT_TRUE(pm.IsUpdateNeeded());
        pm.UpdateLayout();
        // Every row except the 25 just added is checked. Writing the bound as i + 25 < size keeps
        // the unsigned arithmetic from wrapping on the first page.
        for (size_t i = 0; i + 25 < rows.size(); ++i)
            EXPECT_EQ(rows[i]->layouts, 0) << "row " << i << " laid out again after page " << page;
        const std::vector<RECT> appended = Places(box);
        const Seen seen = Look(w);
        pm.NeedUpdate();
        pm.UpdateLayout();
        EXPECT_EQ(appended, Places(box)) << "page " << page;
        const Seen full = Look(w);
        EXPECT_TRUE(seen.image == full.image) << "page " << page;
        EXPECT_EQ(seen.hits, full.hits) << "page " << page;
    }
    DestroyWindow(w);
}

// Sets both scroll bars, child padding and an uneven inset, and returns the same box so the
// factories can wrap it.
CContainerUI* Scrolling(CContainerUI* box)
{
    box->EnableScrollBar(true, true);
    box->SetChildPadding(3);
    box->SetInset(MakeRect(4, 6, 2, 1));
    return box;
}

INSTANTIATE_TEST_SUITE_P(
    Containers, AppendLayoutTest,
    ::testing::Values(AppendCase{"Vertical", [] { return Scrolling(new CVerticalLayoutUI()); }},
                      AppendCase{"Horizontal", [] { return Scrolling(new CHorizontalLayoutUI()); }},
                      AppendCase{"Tiles",
                                 [] {
                                     auto* tiles = new CTileLayoutUI();
                                     tiles->SetItemSize(MakeSize(60, 0));  // rows as tall as their tallest tile
                                     return Scrolling(tiles);
                                 }},
                      AppendCase{"Stacked", [] { return Scrolling(new CContainerUI()); }},
                      AppendCase{"List",
                                 [] {
                                     auto* list = new CListUI();
                                     auto* h = new CControlUI();
                                     h->SetFixedHeight(20);
                                     list->GetHeader()->Add(h);
                                     list->EnableScrollBar(true, true);
                                     list->SetChildPadding(2);
                                     // The list keeps its own header and padding rather than going
                                     // through Scrolling.
                                     return static_cast<CContainerUI*>(list);
                                 }}),
    [](const ::testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

// After appends, a change of an earlier child, of the container or of its
// own place still moves what comes after, as a full layout would.
TEST(Layout, ChangesBeforeAppendedChildrenStillMoveTheLaterOnes)
{
    uitest::TestWindow w;
    ASSERT_NE(w.Open(300, 400), nullptr);
    CPaintManagerUI& pm = w.GetPaintManager();
    auto* outer = new CVerticalLayoutUI();
    auto* above = new CControlUI();
    above->SetFixedHeight(30);
    outer->Add(above);
    // col sits below above, so changing above's height moves col.
    auto* col = static_cast<CVerticalLayoutUI*>(Scrolling(new CVerticalLayoutUI()));
    col->SetFixedHeight(300);
    outer->Add(col);
    w.Layout()->Add(outer);
    std::vector<CountingRow*> rows;
    // Each call appends 20 rows and runs the manager's layout.
    auto page = [&]() {
        for (int k = 0; k < 20; ++k) {
            rows.push_back(PageRow(static_cast<int>(rows.size())));
            col->Add(rows.back());
        }
        pm.UpdateLayout();
    };
    page();
    page();
    struct Change {
        const char* what;
        std::function<void()> make;
        bool movesTheLastRow;
    };
    const std::vector<Change> changes = {
        {"taller row", [&] { rows[3]->SetFixedHeight(rows[3]->GetFixedHeight() + 17); }, true},
        {"hidden row", [&] { rows[5]->SetVisible(false); }, true},
        {"shown row", [&] { rows[4]->SetVisible(true); }, true},
        {"padding of a row", [&] { rows[1]->SetPadding(MakeRect(3, 9, 0, 4)); }, true},
        {"row inserted", [&] { col->AddAt(PageRow(500), 2); }, true},
        {"row removed", [&] { col->RemoveAt(0); rows.erase(rows.begin()); }, true},
        {"rows removed together",
         [&] {
             EXPECT_EQ(col->RemoveEach({rows[0], rows[2], rows[3]}), 3);
             // The later indices are erased first so that index 0 still names the right row.
             rows.erase(rows.begin() + 2, rows.begin() + 4);
             rows.erase(rows.begin());
         },
         true},
        {"child padding", [&] { col->SetChildPadding(8); }, true},
        {"inset", [&] { col->SetInset(MakeRect(1, 12, 1, 1)); }, true},
        {"container moved", [&] { above->SetFixedHeight(55); }, true},
        {"container narrowed", [&] { col->SetFixedWidth(120); }, false},
        {"inside a row", [&] { static_cast<CControlUI*>(rows[6]->GetItemAt(0))->SetFixedWidth(77); }, false},
    };
    // Searches from the end for a visible row.
    auto lastShown = [&]() {
        auto it = std::find_if(rows.rbegin(), rows.rend(), [](CControlUI* r) { return r->IsVisible(); });
        return *it;
    };
    for (const Change& c : changes) {
        page();  // appended rows first, then the change before them
        CControlUI* last = lastShown();
        // A copy, because GetPos returns a reference that would follow the new layout.
        const RECT lastBefore = last->GetPos();
        c.make();
        pm.UpdateLayout();
        // Places(outer) covers above as well as col and its rows.
        const std::vector<RECT> changed = Places(outer);
        const Seen seen = Look(w);
        pm.NeedUpdate();
        pm.UpdateLayout();
        EXPECT_EQ(changed, Places(outer)) << c.what;
        const Seen full = Look(w);
        EXPECT_TRUE(seen.image == full.image) << c.what;
        EXPECT_EQ(seen.hits, full.hits) << c.what;
        if (c.movesTheLastRow) {
            EXPECT_NE(last->GetPos(), lastBefore) << c.what << ": the last row stayed";
        }
    }
    DestroyWindow(w);
}

// Children removed together go as each would go alone: the others keep
// their order and know their new places, a control that is no child is
// left alone, and the focus held inside a removed one is given up.
TEST(Layout, ChildrenRemovedTogetherLeaveTheOthersInOrder)
{
    uitest::TestWindow w;
    ASSERT_NE(w.Open(300, 400), nullptr);
    CPaintManagerUI& pm = w.GetPaintManager();
    auto* col = new CVerticalLayoutUI();
    w.Layout()->Add(col);
    std::vector<CControlUI*> rows;
    for (int k = 0; k < 8; ++k) {
        rows.push_back(PageRow(k));
        col->Add(rows.back());
    }
    auto* edit = new CEditUI();
    // PageRow builds CountingRow, a horizontal layout, so the cast to a container holds.
    static_cast<CContainerUI*>(rows[5])->Add(edit);
    pm.UpdateLayout();
    pm.SetFocus(edit);
    ASSERT_EQ(pm.GetFocus(), edit);
    // A control on the stack that belongs to no container. It does not count toward the number
    // removed.
    CControlUI stranger;
    // Three of the four are children of col, so three are removed.
    EXPECT_EQ(col->RemoveEach({rows[6], rows[1], &stranger, rows[5]}), 3);
    // The focused edit was inside rows[5], so the focus is cleared.
    EXPECT_EQ(pm.GetFocus(), nullptr);
    const std::vector<CControlUI*> left = {rows[0], rows[2], rows[3], rows[4], rows[7]};
    EXPECT_EQ(col->GetChildren(), left);
    for (int i = 0; i < static_cast<int>(left.size()); ++i) EXPECT_EQ(col->GetChildIndex(left[i]), i);
    // An empty list removes nothing and returns 0.
    EXPECT_EQ(col->RemoveEach({}), 0);
    pm.UpdateLayout();
    const std::vector<RECT> placed = Places(col);
    pm.NeedUpdate();
    pm.UpdateLayout();
    EXPECT_EQ(placed, Places(col));
    DestroyWindow(w);
}

}  // namespace
