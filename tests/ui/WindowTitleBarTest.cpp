// The small windows' title bar in each of its looks: where the buttons and
// the title land, what the bar registers with its window, and which window
// the close button hands to its callback.
#include "HostWindowHarness.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/WindowTitleBar.h"

#include <gtest/gtest.h>

namespace {

void* g_closedWith = nullptr;
void recordClose(void* context) { g_closedWith = context; }

TitleBarLook closeOnlyLook()
{
    TitleBarLook look;
    look.insetLeft = 20;
    look.insetRight = 0;
    look.fitTitle = false;
    look.minimizeButton = false;
    return look;
}

TEST(WindowTitleBar, EachLookPlacesItsButtonsAndTitle)
{
    struct Case {
        const char* name;
        TitleBarLook look;
        int minToClose;  // gap between the minimize and close cells; -1: no minimize
    };
    const Case cases[] = {
        {"details", TitleBarLook(), 6},
        {"program window", programWindowTitleLook(24), 0},
        {"close only, title takes the free width", closeOnlyLook(), -1},
    };
    constexpr int kButton = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        E2Host host(600, 200);
        g_closedWith = nullptr;
        const TitleBar bar = buildWindowTitleBar(host.window, host.root, {40, 16, 16, kButton}, L"png/3/logo.png",
                                                 L"自动备份", &recordClose, c.look);
        host.paint();

        ASSERT_NE(bar.row, nullptr);
        EXPECT_EQ(host.window->captionControl, bar.row);
        const RECT row = bar.row->GetPos();
        EXPECT_EQ(row.bottom - row.top, 40);
        const RECT close = cellOf(bar.close)->GetPos();
        EXPECT_EQ(close.right, row.right - c.look.insetRight);
        EXPECT_EQ(close.right - close.left, kButton);
        EXPECT_EQ(std::wstring(bar.close->GetName()), L"close");
        EXPECT_EQ(host.window->nonCaptionControls.count(bar.close), 1u);
        if (c.minToClose < 0) {
            EXPECT_EQ(bar.minimize, nullptr);
        } else {
            ASSERT_NE(bar.minimize, nullptr);
            EXPECT_EQ(close.left - cellOf(bar.minimize)->GetPos().right, c.minToClose);
            EXPECT_EQ(host.window->nonCaptionControls.count(bar.minimize), 1u);
        }
        const RECT title = bar.title->GetPos();
        EXPECT_EQ(std::wstring(bar.title->GetText()), L"自动备份");
        EXPECT_EQ(bar.icon->GetPos().left, row.left + c.look.insetLeft);
        if (c.look.fitTitle) {
            EXPECT_LT(title.right - title.left, 200);  // its text's width, the rest a gap
        } else {
            EXPECT_EQ(title.right + c.look.childPadding, close.left);
        }

        host.click(bar.close);
        EXPECT_EQ(g_closedWith, host.window);
    }
}

}  // namespace
