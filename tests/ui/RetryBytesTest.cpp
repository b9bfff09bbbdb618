// The load-failed panel and the size cell.
#include "ui/common/CommonRetryUI.h"

#include "HostWindowHarness.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"

#include <gtest/gtest.h>

// The cases show the shape of the text: when done equals total, one size is shown; otherwise it is
// done, a slash and a space, then total. Zero of zero counts as done and shows a single size.
TEST(TableBytes, OneSizeWhenDoneElseDoneSlashTotal)
{
    qmtest::app();
    struct Case {
        int64_t done, total;
        const wchar_t* text;
    } cases[] = {
        {2048, 2048, L"2.00KB"},
        {0, 2048, L"0.00Bytes/ 2.00KB"},
        {0, 0, L"0.00Bytes"},
        {1536, 1048576, L"1.50KB/ 1.00MB"},
    };
    // One cell serves every case. Each pass sets both fields before calling updateText, so the
    // text depends only on the fields at that moment.
    CommonTableBytes cell;
    EXPECT_EQ(cell.GetInset().left, 20);
    for (const Case& c : cases) {
        cell.doneBytes = c.done;
        cell.totalBytes = c.total;
        cell.updateText();
        // The label's text and its tooltip carry the same string.
        EXPECT_EQ(cell.label->GetText(), c.text);
        EXPECT_EQ(cell.label->GetToolTip(), c.text);
    }
}

TEST(RetryPanel, CentredPictureTextAndReloadButton)
{
    E2Host host(602, 402);
    auto* panel = new CommonRetryUI();
    host.add(panel);
    // It is static because the captureless lambda below can reach it only that way.
    static int reloads = 0;
    panel->retryButton->onClick = [](CommonMainButton*) { ++reloads; };
    host.paint();

    EXPECT_EQ(panel->label->GetText(), L"加载失败，请检查网络后重新尝试");
    EXPECT_EQ(panel->retryButton->label->GetText(), L"重新加载");
    EXPECT_EQ(panel->picture->GetWidth(), 84);
    EXPECT_EQ(panel->picture->GetHeight(), 62);
    EXPECT_EQ(panel->retryButton->GetWidth(), 98);
    EXPECT_EQ(panel->retryButton->GetHeight(), 34);
    // Centred across, and the group centred from top to bottom.
    const RECT& p = panel->GetPos();
    const RECT& pic = panel->picture->GetPos();
    const RECT& btn = panel->retryButton->GetPos();
    // The tolerance of 1 px allows for an odd leftover width, which cannot split evenly between
    // the two sides.
    EXPECT_NEAR(pic.left - p.left, p.right - pic.right, 1);
    EXPECT_NEAR(btn.left - p.left, p.right - btn.right, 1);
    // The gap above the picture is compared with the gap below the button, so the whole
    // picture-to-button group sits centred from top to bottom.
    EXPECT_NEAR(pic.top - p.top, p.bottom - btn.bottom, 1);

    host.click(panel->retryButton);
    EXPECT_EQ(reloads, 1);
}
