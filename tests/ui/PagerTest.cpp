// The pager: which buttons each position shows, and the offsets its clicks
// and the jump box ask for.
#include "ui/common/PageUI.h"

#include "HostWindowHarness.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// onPage is a plain function pointer with a void* context, so offsets are collected in this
// global; SetUp and the tests clear it.
std::vector<int64_t> g_offsets;
void recordOffset(int64_t offset, void*) { g_offsets.push_back(offset); }

// Each test gets a fresh host and pager; once added, the pager belongs to the host's control tree.
struct PagerFixture : ::testing::Test {
    std::unique_ptr<E2Host> host;
    PageUI* pager = nullptr;

    void SetUp() override
    {
        host = std::make_unique<E2Host>(1002, 202);
        pager = new PageUI();
        pager->onPage = &recordOffset;
        host->add(pager);
        g_offsets.clear();
    }
    // Resetting destroys the window and its controls before the next test builds its own.
    void TearDown() override { host.reset(); }

    // What the owners do after loading a page.
    bool show(int64_t total, int64_t offset, int32_t size = 100)
    {
        pager->countLabel->SetText(L"共 N 项");
        bool changed = pager->setPaging(total, offset, size);
        // The windowed form is laid out only when there is more than one page and layoutFew
        // returns false. With size 100, 700 items give 7 pages, all shown; 701 items give 8, which
        // shows "[1] 2 3 4 ... 8".
        if (changed && pager->pageCount > 1 && !pager->layoutFew())
            pager->layoutWindowed();
        return changed;
    }

    // The visible bar, left to right; the selected page in brackets.
    std::string bar()
    {
        std::vector<std::string> parts;
        // Hidden cells are skipped; prev and next are written by fixed names, and number buttons
        // by their text, in brackets when selected.
        auto button = [&](CommonButton* b, const char* fixed) {
            if (!cellOf(b)->IsVisible())
                return;
            if (fixed) {
                parts.push_back(fixed);
                return;
            }
            std::wstring t = b->getText();
            // Copies each wide character into one char, which is enough for page digits.
            std::string s(t.begin(), t.end());
            parts.push_back(b->selected ? "[" + s + "]" : s);
        };
        auto label = [&](CControlUI* c, const char* text) {
            if (c->IsVisible())
                parts.push_back(text);
        };
        button(pager->prevButton, "prev");
        button(pager->firstPageButton, nullptr);
        label(pager->leftEllipsis, "...");
        for (CommonButton* b : pager->numberButtons) button(b, nullptr);
        for (CommonButton* b : pager->windowButtons) button(b, nullptr);
        label(pager->rightEllipsis, "...");
        button(pager->lastPageButton, nullptr);
        button(pager->nextButton, "next");
        label(cellOf(pager->jumpEdit), "jump");
        std::string out;
        // Joins the parts with single spaces, so an empty bar gives "".
        for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
        return out;
    }
};

}  // namespace

TEST_F(PagerFixture, BarsForEveryShape)
{
    struct Case {
        int64_t total, offset;
        const char* bar;
    } cases[] = {
        {0, 0, ""},
        {100, 0, ""},
        {300, 100, "1 [2] 3"},
        {700, 600, "1 2 3 4 5 6 [7]"},
        {700, 0, "[1] 2 3 4 5 6 7"},
        {701, 0, "[1] 2 3 4 ... 8 next jump"},
        {2000, 0, "[1] 2 3 4 ... 20 next jump"},
        {2000, 100, "prev 1 [2] 3 4 ... 20 next jump"},
        {2000, 300, "prev 1 2 3 [4] ... 20 next jump"},
        {2000, 400, "prev 1 ... 4 [5] 6 ... 20 next jump"},
        {2000, 1500, "prev 1 ... 15 [16] 17 ... 20 next jump"},
        {2000, 1600, "prev 1 ... [17] 18 19 20 next jump"},
        {2000, 1700, "prev 1 ... 17 [18] 19 20 next jump"},
        {2000, 1800, "prev 1 ... 17 18 [19] 20 next jump"},
        {2000, 1999, "prev 1 ... 17 18 19 [20] jump"},
    };
    for (const Case& c : cases) {
        show(c.total, c.offset);
        EXPECT_EQ(bar(), c.bar) << c.total << "/" << c.offset;
        EXPECT_TRUE(pager->countLabel->IsVisible());
    }
    show(2000, 400);
    // The jump box shows the current page number, 5 for offset 400.
    EXPECT_EQ(pager->jumpEdit->getText(), L"5");
}

TEST_F(PagerFixture, SamePositionTwiceChangesNothing)
{
    EXPECT_TRUE(show(2000, 400));
    // Offset 450 is still page 5 (450 / 100 = 4, zero-based), so nothing changes and false comes
    // back.
    EXPECT_FALSE(show(2000, 450));  // same page
    EXPECT_EQ(bar(), "prev 1 ... 4 [5] 6 ... 20 next jump");
    EXPECT_TRUE(show(2000, 400, 500));  // another page size is a change
    // A page size of 0 is refused and reports no change.
    EXPECT_FALSE(pager->setPaging(10, 0, 0));  // no page size: ignored
}

TEST_F(PagerFixture, ClicksAskForPageOffsets)
{
    show(2000, 400);
    // Painting first gives the buttons real positions for the clicks to hit.
    host->paint();
    host->click(pager->prevButton);
    host->click(pager->nextButton);
    host->click(pager->windowButtons[2]);  // "6"
    host->click(pager->lastPageButton);
    host->click(pager->firstPageButton);
    host->click(pager->windowButtons[1]);  // the current page again
    // From page 5: prev asks for (4-1)*100 = 300, next for 500, the "6" button for 500, last for
    // 1900, first for 0, and the current page for 400.
    EXPECT_EQ(g_offsets, (std::vector<int64_t>{300, 500, 500, 1900, 0, 400}));
    // Clicks move nothing by themselves; the owner's next position resets
    // the pressed looks.
    EXPECT_EQ(pager->currentPage, 4);
    show(2000, 1900);
    EXPECT_EQ(bar(), "prev 1 ... 17 18 19 [20] jump");
}

TEST_F(PagerFixture, JumpBoxOffsetsAndOutOfRange)
{
    show(2000, 0);
    struct Case {
        const wchar_t* text;
        int64_t offset;
    } cases[] = {
        {L"5", 400},  {L"20", 1900}, {L"1", 0},
        {L"0", -100}, {L"", -100},   {L"21", -1},
        {L"99999999999999999999999", -1},  // too big for any integer
        {L"2147483648", -1},
    };
    for (const Case& c : cases) {
        g_offsets.clear();
        // The final true means the entry is committed; with false the callback does not run.
        PageUI::onJump(c.text, pager, true);
        ASSERT_EQ(g_offsets.size(), 1u) << std::string(c.text, c.text + wcslen(c.text));
        EXPECT_EQ(g_offsets[0], c.offset);
    }
    g_offsets.clear();
    PageUI::onJump(L"3", pager, false);  // typing in progress
    EXPECT_TRUE(g_offsets.empty());
}

TEST_F(PagerFixture, ButtonsSizedByDpi)
{
    // These sizes are the values at the host's default 96 DPI.
    EXPECT_EQ(pager->firstPageButton->GetFixedHeight(), 24);
    EXPECT_EQ(cellOf(pager->firstPageButton)->GetFixedWidth(), 24);
    EXPECT_EQ(cellOf(pager->jumpEdit)->GetFixedWidth(), 44);
    EXPECT_EQ(cellOf(pager->numberButtons[0])->GetMaxWidth(), 50);
    EXPECT_EQ(pager->countLabel->GetMaxWidth(), 200);
    EXPECT_FALSE(pager->selectionEnabled);
}
