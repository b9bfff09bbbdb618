// Mouse routing through the control tree: top-most hit, bubbling to the
// parents, capture by the pressed control, exact enter/leave, proxies that
// the mouse passes through, and controls removed by their own handlers.
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

using uitest::Rec;

// Fixture tree: outer is a horizontal row 200 high holding a and b, and a holds a1, a 50 x 50
// control at a's top-left. The tests rely on four spots: (10,10) is inside a1, (100,100) is inside
// a but outside a1, (300,100) is inside b, and (300,250) is below outer.
class EventTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(w.Open(400, 300), nullptr);
        w.ShowWindow(true, false);
        // Each Rec's name is the prefix of the log entries the tests expect, such as "a1:down".
        outer = new Rec<CHorizontalLayoutUI>(&log, "outer");
        outer->SetFixedHeight(200);
        a = new Rec<CContainerUI>(&log, "a");
        a1 = new Rec<CControlUI>(&log, "a1");
        a1->SetFixedWidth(50);
        a1->SetFixedHeight(50);
        a->Add(a1);
        b = new Rec<CControlUI>(&log, "b");
        outer->Add(a);
        outer->Add(b);
        // The layout is updated before any message is sent, because hit testing reads the
        // controls' positions.
        w.Layout()->Add(outer);
        w.GetPaintManager().UpdateLayout();
    }
    void TearDown() override
    {
        if (IsWindow(w)) DestroyWindow(w);
    }
    // MAKELPARAM packs client x and y into lParam. SendMessageW returns only after the message is
    // handled, so the log is complete on return.
    void Send(UINT msg, int x, int y, WPARAM keys = 0) { SendMessageW(w, msg, keys, MAKELPARAM(x, y)); }
    // The swap leaves log empty, so each expectation sees only what happened since the previous
    // Take. A bare Take() call drops the hover entries a test does not check.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    uitest::TestWindow w;
    std::vector<std::string> log;
    CHorizontalLayoutUI* outer = nullptr;
    CContainerUI* a = nullptr;
    CControlUI* a1 = nullptr;
    CControlUI* b = nullptr;
};

using V = std::vector<std::string>;

TEST_F(EventTree, PressGoesToTheTopMostControlAndBubblesToItsParents)
{
    // Moving the pointer first makes a1 the hovered control; the enter entries this produces are
    // then discarded.
    Send(WM_MOUSEMOVE, 10, 10);
    Take();
    Send(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
    EXPECT_EQ(Take(), (V{"a1:down", "a:down", "outer:down"}));
    Send(WM_LBUTTONUP, 10, 10);
    EXPECT_EQ(Take(), (V{"a1:up", "a:up", "outer:up"}));
    Send(WM_MOUSEMOVE, 300, 100);
    Take();
    Send(WM_RBUTTONDOWN, 300, 100);
    Send(WM_RBUTTONUP, 300, 100);
    // The right release logs no "up" entries; it logs "menu" along the same chain from b up to
    // outer.
    EXPECT_EQ(Take(), (V{"b:rdown", "outer:rdown", "b:menu", "outer:menu"}));
}

// Enter runs outermost first and leave runs innermost first. Only controls whose containment of
// the pointer changed get an entry, so moving within a1 logs nothing.
TEST_F(EventTree, EnterAndLeaveFollowTheAncestorChainExactly)
{
    Send(WM_MOUSEMOVE, 10, 10);
    EXPECT_EQ(Take(), (V{"outer:enter", "a:enter", "a1:enter"}));
    Send(WM_MOUSEMOVE, 12, 12);
    EXPECT_EQ(Take(), V{});
    Send(WM_MOUSEMOVE, 100, 100);  // still inside a, out of a1
    EXPECT_EQ(Take(), V{"a1:leave"});
    Send(WM_MOUSEMOVE, 300, 100);
    EXPECT_EQ(Take(), (V{"a:leave", "b:enter"}));
    Send(WM_MOUSEMOVE, 300, 250);  // below outer: only the root is there
    EXPECT_EQ(Take(), (V{"b:leave", "outer:leave"}));
    Send(WM_MOUSEMOVE, 10, 10);
    Take();
    // WM_MOUSELEAVE carries no point and ends hover on the whole chain.
    SendMessageW(w, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Take(), (V{"a1:leave", "a:leave", "outer:leave"}));
}

// After a press in a1, the move with the button held still updates hover. The release over b,
// however, goes to a1's chain and not to b.
TEST_F(EventTree, PressedControlKeepsTheMouseUntilRelease)
{
    Send(WM_MOUSEMOVE, 10, 10);
    Send(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
    Take();
    Send(WM_MOUSEMOVE, 300, 100, MK_LBUTTON);
    // Hover stays exact while the button is held.
    EXPECT_EQ(Take(), (V{"a1:leave", "a:leave", "b:enter"}));
    // No MK_LBUTTON is passed because the button is being let go.
    Send(WM_LBUTTONUP, 300, 100);
    EXPECT_EQ(Take(), (V{"a1:up", "a:up", "outer:up"}));
}

// A Qt double click arrives as press, release, double click, release. a1 must see one entry for
// each.
TEST_F(EventTree, HostTurnsADoubleClickIntoDownUpDoubleUp)
{
    QWidget* host = w.Host();
    ASSERT_NE(host, nullptr);
    uitest::Mouse(host, QEvent::MouseMove, 10, 10);
    Take();
    uitest::Mouse(host, QEvent::MouseButtonPress, 10, 10);
    uitest::Mouse(host, QEvent::MouseButtonRelease, 10, 10);
    uitest::Mouse(host, QEvent::MouseButtonDblClick, 10, 10);
    uitest::Mouse(host, QEvent::MouseButtonRelease, 10, 10);
    V got = Take();
    V a1Only;
    // rfind(prefix, 0) == 0 is a starts-with test. It keeps a1's entries and drops the ones
    // bubbled to a and outer.
    for (const auto& s : got)
        if (s.rfind("a1:", 0) == 0) a1Only.push_back(s);
    EXPECT_EQ(a1Only, (V{"a1:down", "a1:up", "a1:dbl", "a1:up"}));
    // Ctrl from the event reaches GetKeyState and the event's key state.
    uitest::Mouse(host, QEvent::MouseButtonPress, 10, 10, Qt::LeftButton, Qt::ControlModifier);
    // GetKeyState is negative when the high bit is set, which means the key is down.
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    uitest::Mouse(host, QEvent::MouseButtonRelease, 10, 10);
    // This release passes no modifier, so the Ctrl state must drop back to 0.
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
}

TEST_F(EventTree, HiddenAndMouseTransparentControlsAreNotHit)
{
    auto* proxy = new COptionUI();  // a hit proxy over the whole of a
    proxy->SetTag(42);
    a->Add(proxy);
    w.GetPaintManager().UpdateLayout();
    // The proxy was added after a1, so it lies above a1, yet a1 is still the control found: the
    // point search skips the proxy.
    EXPECT_EQ(w.GetPaintManager().FindControl(MakePoint(10, 10)), a1);
    // At this point the proxy is the only thing over a, and a is returned instead of it.
    EXPECT_EQ(w.GetPaintManager().FindControl(MakePoint(100, 100)), a);
    a1->SetVisible(false);
    EXPECT_EQ(w.GetPaintManager().FindControl(MakePoint(10, 10)), a);
    // The rectangle search finds the proxies all the same.
    auto found = w.GetPaintManager().FindSubControlsByRect(outer, MakeRect(11, 11, 12, 12));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->GetTag(), 42u);
    // b holds no proxy, so a rectangle inside b finds nothing.
    EXPECT_TRUE(w.GetPaintManager().FindSubControlsByRect(outer, MakeRect(300, 10, 310, 20)).empty());
}

// With 60-pixel tiles there are three per row. Hiding tile 2 leaves the visible tiles 0, 1, 3 in
// row one and tiles 4, 5 in row two.
TEST_F(EventTree, ProxiesAreFoundInTreeOrderAndHiddenOnesSkipped)
{
    std::vector<COptionUI*> proxies;
    auto* tiles = new CTileLayoutUI();
    tiles->SetItemSize(MakeSize(60, 60));  // 3 columns in 200 px
    for (int i = 0; i < 6; ++i) {
        auto* tile = new CContainerUI();
        auto* p = new COptionUI();
        p->SetTag(static_cast<UINT_PTR>(i));
        tile->Add(p);
        tiles->Add(tile);
        proxies.push_back(p);
    }
    // A hidden tile takes no cell, so tile 3 moves up into the third slot of row one.
    tiles->GetItemAt(2)->SetVisible(false);
    // With b hidden, the tile layout shares outer with a only.
    b->SetVisible(false);
    outer->Add(tiles);
    w.GetPaintManager().UpdateLayout();
    const RECT& t = tiles->GetPos();
    // A band 45 px tall across the full width meets row one only, giving tags 0, 1, 3.
    auto found = w.GetPaintManager().FindSubControlsByRect(tiles, MakeRect(t.left, t.top, t.right, t.top + 45));
    std::vector<UINT_PTR> tags;
    for (auto* c : found) tags.push_back(c->GetTag());
    EXPECT_EQ(tags, (std::vector<UINT_PTR>{0, 1, 3}));
    // x = left + 100 lies in the second column (60 to 120). y from 50 to 70 meets row one (0 to
    // 60) and row two (60 to 120), giving tags 1 and 5.
    found = w.GetPaintManager().FindSubControlsByRect(tiles, MakeRect(t.left + 100, t.top + 50, t.left + 101, t.top + 70));
    tags.clear();
    for (auto* c : found) tags.push_back(c->GetTag());
    EXPECT_EQ(tags, (std::vector<UINT_PTR>{1, 5}));
}

// A disabled b still logs the press, and the press still reaches outer. Only presence is checked,
// not the order of entries.
TEST_F(EventTree, DisabledControlsStillPassTheMouseToTheirParents)
{
    b->SetEnabled(false);
    Send(WM_LBUTTONDOWN, 300, 100, MK_LBUTTON);
    V got = Take();
    EXPECT_NE(std::find(got.begin(), got.end(), "b:down"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "outer:down"), got.end());
    Send(WM_LBUTTONUP, 300, 100);
}

// The click handler's context, passed through a void*. It holds the container, the child to remove
// from it, and a count of calls.
struct RemoveOnClick {
    CContainerUI* from;
    CControlUI* what;
    int clicks = 0;
};

TEST_F(EventTree, AButtonMayRemoveItselfFromItsClickHandler)
{
    auto* row = new CHorizontalLayoutUI();
    auto* button = new CButtonUI();
    row->Add(button);
    a->Add(row);
    w.GetPaintManager().UpdateLayout();
    static RemoveOnClick ctx;
    ctx = RemoveOnClick{a, row, 0};
    button->SetClickHandler(
        [](CControlUI*, void* c) {
            auto* r = static_cast<RemoveOnClick*>(c);
            ++r->clicks;
            r->from->Remove(r->what);  // destroys the button's own row
        },
        &ctx);
    const RECT& p = button->GetPos();
    long x = (p.left + p.right) / 2, y = (p.top + p.bottom) / 2;
    Send(WM_MOUSEMOVE, x, y);
    Send(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Send(WM_LBUTTONUP, x, y);
    EXPECT_EQ(ctx.clicks, 1);
    // GetItemIndex returns -1 once row is no longer a child of a.
    EXPECT_EQ(a->GetItemIndex(row), -1);
    // The pointer is now over a: the next move reaches it without a stale
    // hover on the removed button.
    Take();
    Send(WM_MOUSEMOVE, x + 1, y + 1);
    Send(WM_MOUSEMOVE, 300, 100);
    // Only a and b appear in the log. The move at (x+1, y+1) logged nothing, so the pointer was
    // still counted as over a.
    EXPECT_EQ(Take(), (V{"a:leave", "b:enter"}));
}

// Ten rows of 60 px make 600 px of content in a list 200 px high, so the list can scroll.
TEST_F(EventTree, WheelScrollsTheNearestScrollableContainer)
{
    auto* list = new Rec<CVerticalLayoutUI>(&log, "list");
    list->EnableScrollBar(true, false);
    for (int i = 0; i < 10; ++i) {
        auto* r = new CControlUI();
        r->SetFixedHeight(60);
        list->Add(r);
    }
    b->SetVisible(false);
    outer->Add(list);
    w.GetPaintManager().UpdateLayout();
    Take();
    // WM_MOUSEWHEEL carries screen coordinates, hence the mapping from host-local (300,50).
    QPoint g = w.Host()->mapToGlobal(QPoint(300, 50));
    // The delta is cast through WORD so that -120 becomes its 16-bit form before being shifted
    // into the high word of wParam.
    SendMessageW(w, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16, MAKELPARAM(g.x(), g.y()));
    // One notch down (-120) moves the list by exactly one scroll step.
    EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollStepSize());
    V got = Take();
    EXPECT_EQ(std::count(got.begin(), got.end(), "outer:wheel"), 0);  // consumed by the list
    SendMessageW(w, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(120)) << 16, MAKELPARAM(g.x(), g.y()));
    EXPECT_EQ(list->GetScrollPos().cy, 0);
}

}  // namespace
