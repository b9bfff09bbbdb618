// A click on a device's row of the all-devices transfer list (its name, its
// empty space or its triangle) expands or collapses it once; a device's own
// window keeps its device expanded.
#include "TaskTestSupport.h"

#include "platform/ui/UIManager.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonWindowButtons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tasktest;

namespace {

class TaskDeviceRowClickTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpApp(); }
};

// Press and release at the centre of a control, as the mouse does.
void clickOn(TaskWindow* w, CControlUI* c)
{
    // The layout is brought up to date first so that GetPos gives the control's current place; a
    // control that was never laid out has zero width and fails the assertion below.
    w->GetPaintManager().NeedUpdate();
    w->GetPaintManager().UpdateLayout();
    const RECT r = c->GetPos();
    ASSERT_GT(r.right - r.left, 0);
    // MAKELPARAM packs x into the low word and y into the high word, so for r = {10, 20, 110, 60}
    // the click lands at (60, 40).
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The move is sent before the press and release so that the window sees the mouse over the
    // control before the click.
    SendMessageW(w->GetHWND(), WM_MOUSEMOVE, 0, at);
    SendMessageW(w->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(w->GetHWND(), WM_LBUTTONUP, 0, at);
}

TEST_F(TaskDeviceRowClickTest, AClickAnywhereOnADeviceRowExpandsOrCollapsesIt)
{
    TaskWindow* all = TaskWindow::getInstance();
    // Groups other tests left would push this one out of sight.
    std::vector<std::string> left;
    for (const auto& [id, entry] : all->deviceEntries.forward) left.push_back(id);
    for (const std::string& id : left) all->removeDeviceGroup(id);
    const std::string d = freshDevice();
    all->addDeviceGroup(d);
    TaskWindow::openAllDevices();
    TaskDeviceEntry* entry = nullptr;
    ASSERT_TRUE(all->deviceEntries.findValue(d, entry));
    const TaskDeviceGroup& g = all->deviceGroups[entry];
    // The group starts collapsed, so the first step, which expects it expanded, checks a real
    // change.
    entry->setExpanded(false);
    ASSERT_FALSE(g.uploads->IsVisible());

    struct Step {
        const char* where;
        CControlUI* target;
        bool expanded;
    };
    // Each target is clicked twice, so the expected state flips on every step; the row's own space
    // opens the group, and the last click on the triangle leaves it collapsed.
    const Step steps[] = {
        {"name", entry->nameLabel, true},       {"name", entry->nameLabel, false},
        {"triangle", entry->toggle, true},      {"triangle", entry->toggle, false},
        {"row", entry, true},                   {"triangle", entry->toggle, false},
    };
    for (const Step& s : steps) {
        clickOn(all, s.target);
        // The checked flag, the checked picture and all three kind rows must match after each
        // single click; a click handled twice would leave the state unchanged and fail here.
        EXPECT_EQ(entry->toggle->checked, s.expanded) << s.where;
        EXPECT_EQ(entry->toggle->checkedFace->IsVisible(), s.expanded) << s.where;
        for (TaskTypeEntry* kind : {g.uploads, g.downloads, g.finished})
            EXPECT_EQ(kind->IsVisible(), s.expanded) << s.where;
    }
    // The group is removed and the window hidden so that later tests start without this group.
    all->removeDeviceGroup(d);
    ::ShowWindow(all->GetHWND(), SW_HIDE);
}

TEST_F(TaskDeviceRowClickTest, ADevicesOwnWindowKeepsItExpanded)
{
    const std::string d = freshDevice();
    TaskWindow::openForDevice(d);
    TaskWindow* w = TaskWindow::findDeviceWindow(d);
    ASSERT_NE(w, nullptr);
    TaskDeviceEntry* entry = nullptr;
    ASSERT_TRUE(w->deviceEntries.findValue(d, entry));
    // The group is expanded first, so the clicks below can only show whether it stays open.
    entry->setExpanded(true);
    for (CControlUI* target : {static_cast<CControlUI*>(entry->nameLabel), static_cast<CControlUI*>(entry->toggle)}) {
        clickOn(w, target);
        EXPECT_TRUE(entry->toggle->checked);
        EXPECT_TRUE(w->deviceGroups[entry].uploads->IsVisible());
    }
    w->Close();
}

}  // namespace
