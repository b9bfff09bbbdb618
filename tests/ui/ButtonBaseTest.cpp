// Button base class state machine, and the two-way map.
#include "ToolkitHarness.h"

#include "platform/ui/UIControls.h"
#include "ui/base/ButtonBaseUI.h"
#include "ui/base/TwoWayMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each paint and event hook that the base class calls is appended to a shared log by name. Tests
// can then compare the exact order of hooks that one pointer sequence produces.
class RecButton : public ButtonBaseUI {
public:
    // This is not owned. It points at a vector held by the fixture or the test, and that vector
    // must outlive the button.
    std::vector<std::string>* log;
    bool disableOnClick = false;
    explicit RecButton(std::vector<std::string>* l) : log(l) {}
    void PaintNormal() override { log->push_back("normal"); }
    void PaintHover() override { log->push_back("hover"); }
    void PaintPressed() override { log->push_back("pressed"); }
    void PaintSelected() override { log->push_back("paintSelected"); }
    void PaintDisabled() override { log->push_back("paintDisabled"); }
    void OnSelected() override { log->push_back("selected"); }
    void OnUnselected() override { log->push_back("unselected"); }
    void OnMouseEnter() override { log->push_back("enter"); }
    void OnMouseLeave() override { log->push_back("leave"); }
    void OnClick() override
    {
        log->push_back("click");
        // Setting the base's own flag inside the click hook lets a test check what the base does
        // after a hook disables its button. Here the final paint is paintDisabled and no
        // "selected" hook runs, although selected is still set.
        if (disableOnClick) disabled = true;
    }
    void OnDoubleClick() override { log->push_back("double"); }
    void OnRightClick() override { log->push_back("right"); }
    void OnSizeChanged() override { log->push_back("size"); }
};

// A container that records the events that bubble up to it.
class Catcher : public CHorizontalLayoutUI {
public:
    // Every event type that reaches this container, in arrival order, including events that bubble
    // up from the button.
    std::vector<int> types;
    void DoEvent(TEventUI& e) override
    {
        types.push_back(e.Type);
        // Forwarding to the layout keeps the container's normal handling, so recording does not
        // change what happens.
        CHorizontalLayoutUI::DoEvent(e);
    }
};

bool has(const std::vector<std::string>& log, const std::string& s)
{
    // Linear search. It is true if s appears at least once, so repeated hooks are not counted.
    return std::find(log.begin(), log.end(), s) != log.end();
}

// A row holding the button (150 wide, with a label child and a hit proxy) and a plain control
// beside it, so the pointer has somewhere to go when it leaves the button.
struct Fixture {
    E1Host<> host{400, 200};
    std::vector<std::string> log;
    Catcher* parent = new Catcher();
    RecButton* button = new RecButton(&log);
    CLabelUI* child = new CLabelUI();
    CControlUI* outside = new CControlUI();
    Fixture()
    {
        button->SetFixedWidth(150);
        button->Add(child);
        // The first test checks this proxy: its tag holds the button's address, and fromHitProxy
        // maps it back to the button.
        button->addHitProxy();
        parent->Add(button);
        parent->Add(outside);
        host.add(parent);
        host.paint();
        // The first paint lays the tree out and may already run paint hooks. Clearing afterwards
        // means each test sees only the hooks caused by its own input.
        log.clear();
    }
};

}  // namespace

TEST(E1ButtonBase, ReleaseOutsideGivesNoClickReleaseOnChildDoes)
{
    Fixture f;
    f.host.press(f.host.center(f.button));
    // The left button is still held while the pointer moves off onto the neighbour, so the release
    // lands outside the button and must give no click and no selection.
    f.host.move(f.host.center(f.outside), MK_LBUTTON);
    f.host.release(f.host.center(f.outside));
    EXPECT_FALSE(has(f.log, "click"));
    EXPECT_FALSE(f.button->selected);

    f.log.clear();
    // The press and release land on the label child, and the button must still count this as its
    // own click.
    f.host.click(f.host.center(f.child));
    EXPECT_TRUE(has(f.log, "click"));
    EXPECT_TRUE(f.button->selected);
    // The hit proxy fills the widget and points back at it.
    ASSERT_NE(f.button->hitProxy, nullptr);
    EXPECT_EQ(f.button->hitProxy->GetTag(), reinterpret_cast<UINT_PTR>(f.button));
    EXPECT_EQ(ButtonBaseUI::fromHitProxy(f.button->hitProxy), f.button);
    // A control that is not a hit proxy maps to nullptr.
    EXPECT_EQ(ButtonBaseUI::fromHitProxy(f.child), nullptr);
}

TEST(E1ButtonBase, ClickSequenceAndSelection)
{
    Fixture f;
    POINT p = f.host.center(f.button);
    // Traced: moving in gives hover, then enter. The press gives pressed and the selected look.
    // The release gives click, then hover again (the pointer is still over the button), then the
    // selected look and the selected hook.
    f.host.click(p);
    // enter, press (pressed + selected look), click, hover + selected hooks.
    std::vector<std::string> expected = {"hover", "enter", "pressed", "paintSelected", "click",
                                         "hover", "paintSelected", "selected"};
    EXPECT_EQ(f.log, expected);
    // Without canUnselect a second click keeps it selected and re-fires.
    f.log.clear();
    // canUnselect is false by default, so a second click leaves the button selected and fires
    // OnSelected again.
    f.host.click(p);
    EXPECT_TRUE(f.button->selected);
    EXPECT_TRUE(has(f.log, "selected"));
    // With canUnselect it toggles off.
    f.button->canUnselect = true;
    f.log.clear();
    // With canUnselect set, this third click toggles the selection off and runs OnUnselected.
    f.host.click(p);
    EXPECT_FALSE(f.button->selected);
    EXPECT_TRUE(has(f.log, "unselected"));
    // Leaving clears hover.
    f.host.move(f.host.center(f.outside));
    EXPECT_FALSE(f.button->hovered);
    EXPECT_TRUE(has(f.log, "leave"));
    // Programmatic select runs the hooks once.
    f.log.clear();
    f.button->select();
    // The second select() on a button that is already selected adds nothing to the log.
    f.button->select();
    EXPECT_EQ(f.log, (std::vector<std::string>{"paintSelected", "selected"}));
}

TEST(E1ButtonBase, DisabledRunsNoHooksButEventsStillBubble)
{
    Fixture f;
    // The flag is set directly with no paint call, so the log must stay empty even though the
    // parent still sees the down, up and right-down events.
    f.button->disabled = true;
    // Clearing drops the event types recorded while the fixture was being built.
    f.parent->types.clear();
    f.host.click(f.host.center(f.button));
    f.host.send(WM_RBUTTONDOWN, f.host.center(f.button), MK_RBUTTON);
    EXPECT_TRUE(f.log.empty());
    EXPECT_NE(std::find(f.parent->types.begin(), f.parent->types.end(), UIEVENT_BUTTONDOWN), f.parent->types.end());
    EXPECT_NE(std::find(f.parent->types.begin(), f.parent->types.end(), UIEVENT_BUTTONUP), f.parent->types.end());
    EXPECT_NE(std::find(f.parent->types.begin(), f.parent->types.end(), UIEVENT_RBUTTONDOWN), f.parent->types.end());
}

TEST(E1ButtonBase, ClickThatDisablesPaintsDisabledAndSkipsSelectionHooks)
{
    Fixture f;
    f.button->disableOnClick = true;
    f.host.click(f.host.center(f.button));
    ASSERT_FALSE(f.log.empty());
    EXPECT_EQ(f.log.back(), "paintDisabled");
    EXPECT_FALSE(has(f.log, "selected"));
    EXPECT_TRUE(f.button->selected);
}

TEST(E1ButtonBase, RightClickDoubleClickAndSizeHook)
{
    Fixture f;
    POINT p = f.host.center(f.button);
    f.host.send(WM_RBUTTONDOWN, p, MK_RBUTTON);
    EXPECT_TRUE(has(f.log, "right"));
    f.log.clear();
    f.host.click(p);
    // The double-click message plus its release counts as a second click and also runs
    // OnDoubleClick, so "click" is logged twice in total.
    f.host.send(WM_LBUTTONDBLCLK, p, MK_LBUTTON);
    f.host.release(p);
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "click"), 2);
    EXPECT_TRUE(has(f.log, "double"));
    // Painting again at the same size runs no size hook; a resize does.
    f.log.clear();
    f.host.paint();
    EXPECT_FALSE(has(f.log, "size"));
    // Width goes from 150 to 200, so the next paint must run the size hook exactly once.
    f.button->SetFixedWidth(200);
    f.host.paint();
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "size"), 1);
}

TEST(E1ButtonBase, RootWidgetWithoutParentStillClicks)
{
    // A widget that is itself the root of a window's tree has no parent to
    // search for the control under the release.
    E1Host<> host(200, 100);
    std::vector<std::string> log;
    auto* button = new RecButton(&log);
    // Attached as the dialog root, the button has no parent, and the release must still resolve to
    // a click on it.
    host.pm().AttachDialog(button);
    host.layout();
    ASSERT_EQ(button->GetParent(), nullptr);
    host.click(MakePoint(50, 50));
    EXPECT_TRUE(has(log, "click"));
    EXPECT_TRUE(button->selected);
}

TEST(E1TwoWayMap, BothDirectionsStayInStep)
{
    // The map keeps a forward map (key to value) and a reverse map (value to key). This test
    // checks that every operation updates both.
    TwoWayMap<std::wstring, int*> map;
    int a = 0, b = 0, c = 0;
    map.insert(L"a", &a);
    map.insert(L"b", &b);
    std::wstring key;
    int* value = nullptr;
    EXPECT_TRUE(map.findKey(&b, key));
    EXPECT_EQ(key, L"b");
    EXPECT_TRUE(map.findValue(std::wstring(L"a"), value));
    EXPECT_EQ(value, &a);
    // Re-pairing a key drops its old value from the reverse map.
    map.insert(L"a", &c);
    EXPECT_FALSE(map.findKey(&a, key));
    EXPECT_EQ(map.forward.size(), map.reverse.size());
    // Erasing a missing key changes nothing; the two pairs "a"→&c and "b"→&b remain.
    map.eraseByKey(L"missing");
    EXPECT_EQ(map.size(), 2u);
    // Erasing by value removes the pair in both directions, so the key "b" is gone too.
    map.eraseByValue(&b);
    EXPECT_FALSE(map.findValue(std::wstring(L"b"), value));
    map.eraseByKey(L"a");
    EXPECT_FALSE(map.findKey(&c, key));
    map.insert(L"x", &a);
    map.clear();
    EXPECT_FALSE(map.findKey(&a, key));
    // clear() empties the reverse map as well as the forward one.
    EXPECT_TRUE(map.reverse.empty());
}

namespace {
// A record key that compares on its id only; findValue completes it.
struct NodeKey {
    int id = 0;
    std::string name;
    // Ordering looks only at id, so a probe with the same id matches the stored key whatever its
    // name.
    bool operator<(const NodeKey& o) const { return id < o.id; }
};
}  // namespace

TEST(E1TwoWayMap, FindValueCompletesARecordKey)
{
    TwoWayMap<NodeKey, int> map;
    map.insert(NodeKey{7, "seven"}, 70);
    NodeKey probe{7, ""};
    int v = 0;
    // findValue writes the stored key back into the probe, so the probe's empty name becomes
    // "seven".
    ASSERT_TRUE(map.findValue(probe, v));
    EXPECT_EQ(v, 70);
    EXPECT_EQ(probe.name, "seven");
}
