// The popup menu base: height bookkeeping, placement on the desktop, what
// closes it and what does not, input over a menu below the top one, and the
// row's badge and check mark.
#include "ui/common/CommonMenuUI.h"

#include "HostWindowHarness.h"

#include "platform/ui/UIList.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIScrollBar.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonWindowButtons.h"
#include "support/KeyPress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <vector>

namespace {

struct TestMenu : CommonMenuUI {
    int hidden = 0;
    void OnMenuHidden() override { ++hidden; }
};

struct MenuFixture : ::testing::Test {
    int dw = 0, dh = 0;

    void SetUp() override
    {
        qmtest::app();
        RECT d;
        GetWindowRect(GetDesktopWindow(), &d);
        dw = d.right - d.left;
        dh = d.bottom - d.top;
    }
    void TearDown() override
    {
        SetCursorPosOverride(nullptr);
        SetScreenDpiOverride(0, 0);
    }
    static RECT rectOf(CommonMenuUI& m)
    {
        RECT r;
        GetWindowRect(m.GetHWND(), &r);
        return r;
    }
};

}  // namespace

TEST_F(MenuFixture, HeightAndRowTopsAtIndex2)
{
    SetScreenDpiOverride(144, 144);
    TestMenu menu;
    EXPECT_EQ(menu.width, 255);
    CommonMenuButton* rows[3];
    for (auto*& r : rows) {
        r = new CommonMenuButton();
        menu.addItem(r);
    }
    menu.addSpacedSeparator();
    EXPECT_EQ(menu.height, 180);
    menu.popup(100, 100);
    EXPECT_EQ(menu.height, 186);
    RECT r = rectOf(menu);
    EXPECT_EQ(r.bottom - r.top, 186);
    EXPECT_EQ(r.right - r.left, 255);
    EXPECT_EQ(menu.getItemTop(rows[1]), 156);
    EXPECT_EQ(menu.getItemTop(nullptr), 100);
    EXPECT_TRUE(menu.shown);
    EXPECT_TRUE(IsWindowVisible(menu.GetHWND()));

    // Rebuilding starts the count again.
    menu.clear();
    EXPECT_EQ(menu.height, 0);
    EXPECT_TRUE(menu.rowTops.empty());
    EXPECT_EQ(menu.list->GetCount(), 0);
}

TEST_F(MenuFixture, StaysOnTheDesktop)
{
    TestMenu menu;  // index 1: 208 wide, rows of 44
    auto build = [&](int rows, int lines) {
        menu.clear();
        for (int i = 0; i < rows; ++i) menu.addItem(new CommonMenuButton());
        for (int i = 0; i < lines; ++i) menu.addSeparator();
    };

    // At the cursor, near the bottom-right corner: opens left and up.
    build(3, 0);
    POINT cursor = MakePoint(dw - 20, dh - 30);
    SetCursorPosOverride(&cursor);
    menu.popup(-1, -1);
    RECT r = rectOf(menu);
    EXPECT_EQ(r.left, dw - 20 - 208);
    EXPECT_EQ(r.top, dh - 30 - 138);
    EXPECT_EQ(menu.position.x, r.left);
    EXPECT_EQ(menu.position.y, r.top);

    // Flipping up would go above the desktop: the menu starts at y 10.
    const int target = dh - 25;  // content height; +6 makes it dh - 19 tall
    build(target / 44, target % 44);
    menu.popup(10, dh - 20);
    r = rectOf(menu);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.bottom - r.top, dh - 19);

    // Taller than the desktop: cut to it, allowance included, and it scrolls.
    build(dh / 44 + 5, 0);
    menu.popup(10, 10);
    r = rectOf(menu);
    EXPECT_EQ(r.bottom - r.top, dh);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.bottom, dh);
    menu.GetPaintManager().UpdateLayout();
    ASSERT_NE(menu.list->GetVerticalScrollBar(), nullptr);
    EXPECT_TRUE(menu.list->GetVerticalScrollBar()->IsVisible());
}

namespace {

struct CountingMenu : TestMenu {
    CommonMenuButton* row = nullptr;
    int clicks = 0;
    explicit CountingMenu(int rows = 1)
    {
        for (int i = 0; i < rows; ++i) {
            auto* r = new CommonMenuButton();
            r->onClick = [](void* self) { ++static_cast<CountingMenu*>(self)->clicks; };
            r->onClickContext = this;
            addItem(r);
            if (!row) row = r;
        }
    }
    // The screen point at the middle of the first row.
    QPoint rowCentre()
    {
        GetPaintManager().UpdateLayout();
        RECT rc = row->GetPos();
        POINT p = MakePoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        ClientToScreen(GetHWND(), &p);
        return QPoint(int(p.x), int(p.y));
    }
};

// Mouse input as Qt hands it over while menus are shown: to the menu on
// top, wherever on the screen it happened.
void mouseOnTopMenu(CommonMenuUI& top, QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* w = top.GetHWND()->widget;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void clickOnTopMenu(CommonMenuUI& top, QPoint global)
{
    mouseOnTopMenu(top, QEvent::MouseMove, global);
    mouseOnTopMenu(top, QEvent::MouseButtonPress, global);
    mouseOnTopMenu(top, QEvent::MouseButtonRelease, global);
}

}  // namespace

// A window manager gives the focus back to a window a moment after another
// closed: a menu opened in that moment stays up, and its row still acts.
// A press anywhere outside it closes it without acting.
TEST_F(MenuFixture, AFocusMovingUnderTheMenuLeavesItUpAndAPressOutsideClosesIt)
{
    E2Host other(300, 200);
    CountingMenu menu;
    menu.popup(400, 100);
    ASSERT_TRUE(IsWindowVisible(menu.GetHWND()));
    QApplication::setActiveWindow(other.hwnd()->widget);
    other.hwnd()->widget->activateWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu.shown);
    EXPECT_TRUE(IsWindowVisible(menu.GetHWND()));
    EXPECT_EQ(menu.hidden, 0);
    clickOnTopMenu(menu, menu.rowCentre());
    EXPECT_EQ(menu.clicks, 1);

    // A press outside, over the other window: the menu goes, nothing acts.
    menu.popup(400, 100);
    ASSERT_TRUE(IsWindowVisible(menu.GetHWND()));
    const int hiddenBefore = menu.hidden;
    mouseOnTopMenu(menu, QEvent::MouseButtonPress, QPoint(20, 20));
    EXPECT_FALSE(menu.shown);
    EXPECT_FALSE(IsWindowVisible(menu.GetHWND()));
    EXPECT_EQ(menu.hidden, hiddenBefore + 1);
    mouseOnTopMenu(menu, QEvent::MouseButtonRelease, QPoint(20, 20));
    EXPECT_EQ(menu.clicks, 1);
}

// Another window of the program brought forward takes the menu's place, as
// its taking the focus did; a focus loss the menu is told of still hides it.
TEST_F(MenuFixture, HidesWhenAnotherWindowOfTheProgramIsBroughtForward)
{
    E2Host other(300, 200);
    TestMenu menu;
    menu.addItem(new CommonMenuButton());
    menu.popup(50, 50);
    ASSERT_TRUE(IsWindowVisible(menu.GetHWND()));
    SetForegroundWindow(other.hwnd());
    EXPECT_EQ(menu.hidden, 1);
    EXPECT_FALSE(menu.shown);
    EXPECT_FALSE(IsWindowVisible(menu.GetHWND()));

    menu.popup(50, 50);
    SendMessageW(menu.GetHWND(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(menu.hidden, 2);
    // A later focus loss of the hidden menu reports nothing more.
    SendMessageW(menu.GetHWND(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(menu.hidden, 2);
}

// A submenu shown beside its menu is on top and gets all the input: what
// happens over the menu below is handed to it (hover, press, release), and a
// press outside both closes both, the top one first.
TEST_F(MenuFixture, InputOverTheMenuBelowTheTopOneReachesIt)
{
    CountingMenu below;
    CountingMenu top;
    below.popup(100, 100);
    top.popup(100 + below.width + 20, 100);
    ASSERT_TRUE(IsWindowVisible(top.GetHWND()));

    const QPoint belowRow = below.rowCentre();
    mouseOnTopMenu(top, QEvent::MouseMove, belowRow);
    EXPECT_TRUE(below.row->hovered);
    mouseOnTopMenu(top, QEvent::MouseMove, top.rowCentre());
    EXPECT_FALSE(below.row->hovered);
    clickOnTopMenu(top, belowRow);
    EXPECT_EQ(below.clicks, 1);
    EXPECT_EQ(top.clicks, 0);
    clickOnTopMenu(top, top.rowCentre());
    EXPECT_EQ(top.clicks, 1);
    EXPECT_TRUE(below.shown);
    EXPECT_TRUE(top.shown);

    mouseOnTopMenu(top, QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton);
    EXPECT_FALSE(IsWindowVisible(top.GetHWND()));
    EXPECT_FALSE(IsWindowVisible(below.GetHWND()));
    EXPECT_EQ(top.hidden, 1);
    EXPECT_EQ(below.hidden, 1);
    EXPECT_EQ(below.clicks, 1);
}

TEST_F(MenuFixture, EscapeAndEveryCloseHideTheMenuWhichOpensAgain)
{
    TestMenu menu;
    const HWND hwnd = menu.GetHWND();
    auto build = [&] {
        menu.clear();
        for (const wchar_t* text : {L"one", L"two"}) {
            auto* row = new CommonMenuButton();
            row->label->SetText(text);
            menu.addItem(row);
        }
    };
    // Esc as the user presses it, then a system close (Alt+F4): each hides
    // the menu as a focus loss does, and the same window pops up again
    // with its rows.
    for (int round = 0; round < 2; ++round) {
        build();
        menu.popup(40, 40);
        ASSERT_TRUE(IsWindowVisible(hwnd)) << round;
        if (round == 0) {
            ASSERT_TRUE(qmtest::pressKey(hwnd, Qt::Key_Escape));
        } else {
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
        }
        EXPECT_TRUE(IsWindow(hwnd)) << round;
        EXPECT_EQ(menu.GetHWND(), hwnd) << round;
        EXPECT_FALSE(IsWindowVisible(hwnd)) << round;
        EXPECT_FALSE(menu.shown) << round;
        EXPECT_EQ(menu.hidden, round + 1);
    }
    build();
    menu.popup(40, 40);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(menu.shown);
    menu.GetPaintManager().UpdateLayout();
    ASSERT_EQ(menu.list->GetCount(), 2);
    EXPECT_GT(menu.list->GetItemAt(1)->GetPos().bottom, menu.list->GetItemAt(1)->GetPos().top);
    // A close of the hidden menu reports nothing more.
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(menu.hidden, 3);
    EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(MenuFixture, BadgeAndCheckMarkOfARow)
{
    TestMenu menu;
    auto* row = new CommonMenuButton();
    menu.addItem(row);
    EXPECT_FALSE(cellOf(row->badge)->IsVisible());
    struct Case {
        int64_t n;
        const wchar_t* text;
        const wchar_t* tip;
    } cases[] = {{12345, L"  9999+  ", L"12345"}, {9999, L"  9999  ", L"9999"}, {-3, L"  -3  ", L"-3"}};
    for (const Case& c : cases) {
        row->setBadgeCount(c.n);
        EXPECT_TRUE(cellOf(row->badge)->IsVisible());
        EXPECT_EQ(row->badge->GetText(), c.text);
        EXPECT_EQ(row->badge->GetToolTip(), c.tip);
        EXPECT_GT(cellOf(row->badge)->GetFixedWidth(), 0);
    }
    row->setBadgeCount(0);
    EXPECT_FALSE(cellOf(row->badge)->IsVisible());

    // A check mark is an indicator: clicking it changes nothing.
    static int clicks;
    clicks = 0;  // also when the test runs again in one process
    row->onClick = [](void*) { ++clicks; };
    row->checkMark->SetVisible(true);
    row->checkMark->setChecked(true);
    menu.popup(0, 0);
    menu.GetPaintManager().UpdateLayout();
    POINT pt = E2Host::center(row->checkMark);
    SendMessageW(menu.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    SendMessageW(menu.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    SendMessageW(menu.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    EXPECT_TRUE(row->checkMark->checked);
    EXPECT_EQ(clicks, 1);  // the row still takes the click
}

TEST_F(MenuFixture, LabelCellsFollowTheLabelInOrderAndFitTheirText)
{
    TestMenu menu;
    auto* row = new CommonMenuButton();
    row->label->SetText(L"复制");
    menu.addItem(row);
    CLabelUI* keys = row->addLabelCell(L"Ctrl+C");
    CLabelUI* size = row->addLabelCell(L"12.00MB");
    auto* cells = static_cast<CContainerUI*>(row->label->GetParent());
    const int at = cells->GetItemIndex(row->label);
    EXPECT_EQ(cells->GetItemIndex(keys), at + 1);
    EXPECT_EQ(cells->GetItemIndex(size), at + 2);
    EXPECT_EQ(cells->GetItemIndex(cellOf(row->explainIcon)), at + 3);
    menu.popup(0, 0);
    menu.GetPaintManager().UpdateLayout();
    for (CLabelUI* cell : {keys, size}) {
        const RECT r = cell->GetPos();
        const SIZE need = CRenderEngine::GetTextSize(nullptr, &menu.GetPaintManager(), cell->GetText().c_str(),
                                                     cell->GetFont(), 0);
        EXPECT_GE(r.right - r.left, need.cx);
        EXPECT_GT(need.cx, 0);
        EXPECT_GT(r.left, row->label->GetPos().left);
    }
    EXPECT_LT(keys->GetPos().right, size->GetPos().left + 1);
}
