/*
 * Draws the page bar and turns its clicks into row offsets. The constructor builds every control
 * once and hides all but the count text. setPaging stores the new position and hides and unselects
 * everything again. Then layoutFew handles at most 7 pages and layoutWindowed handles more; each
 * refuses the other case. Both show the buttons they use and record each button's page in
 * pageOfButton. A button click reaches a static handler through a ButtonContext that the pager
 * owns and frees in its destructor. The handler works out an offset from currentPage, pageSize or
 * pageOfButton and passes it to onPage through report.
 */
#include "ui/common/PageUI.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Used, in order, as: the page button's side, the arrow icon's width and height, the largest width
// of a numbered button's cell, and the jump box's width.
struct PagerSizes {
    int b, iw, ih, w, e;
};
const PagerSizes kPagerSizes[9] = {
    {24, 7, 12, 50, 44},  {30, 9, 14, 55, 54},  {36, 11, 16, 60, 64},
    {42, 13, 18, 65, 74}, {48, 15, 20, 70, 84}, {54, 17, 22, 75, 94},
    {60, 19, 24, 80, 104}, {66, 21, 26, 85, 114}, {72, 23, 28, 90, 124},
};

constexpr DWORD kPagerGreyText = 0xFF868686;

CLabelUI* addGreyLabel(CHorizontalLayoutUI* bar, const wchar_t* text, int font)
{
    auto* label = addLabel(bar, font, kPagerGreyText, "center", text);
    return label;
}

void selectButton(CommonButton* b)
{
    b->select();
}

// Repaints the button to match whether it is under the mouse, clears its selected flag and only
// then calls OnUnselected, so it also undoes a selection made by select().
void unselectButton(CommonButton* b)
{
    if (b->hovered)
        b->PaintHover();
    else
        b->PaintNormal();
    b->selected = false;
    b->OnUnselected();
}

// A typed page number; false when it is not a number that fits.
bool parsePage(const std::wstring& text, long long& page)
{
    // Only digits reach wcstoll, so no sign is accepted. Empty or non-digit text gives true with
    // page 0. For example "12a" gives page 0, true; twenty nines overflow, set ERANGE and give
    // false.
    page = 0;
    if (text.empty())
        return true;  // an empty box reads as page 0
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return true;  // not a number: page 0
    errno = 0;
    page = std::wcstoll(text.c_str(), nullptr, 10);
    return errno != ERANGE;
}

}  // namespace

PageUI::PageUI()
{
    const PagerSizes& s = dpiValue(kPagerSizes);
    SetBkColor(0xFFFFFFFF);

    auto* bar = appendRow(this, {.inset = MakeRect(18, 0, 18, 0), .padding = 4});

    countLabel = new CLabelUI();
    styleLabel(countLabel, 3, kPagerGreyText, "center");
    countLabel->SetMaxWidth(200);
    bar->Add(countLabel);
    bar->Add(newSpacer());

    // Arrow buttons pass a max width of 0, so their cells get no width limit. Their click handler
    // is replaced right after, while the ButtonContext stays as their context.
    prevButton = addPageButton(bar, s.b, 0);
    prevButton->setIcons(L"png/previous_6.png", L"png/previous_6.png", s.iw, s.ih);
    prevButton->onClick = &PageUI::onPrev;

    firstPageButton = addPageButton(bar, s.b, 0);
    // The labels "1" to "6" never change. The window buttons and the last-page button get their
    // text in the layout functions.
    setButtonText(firstPageButton, L"1", false);

    leftEllipsis = addGreyLabel(bar, L"...", 2);
    // Fitted to its text it never needs eliding (and an elided "..." would
    // vanish).
    leftEllipsis->SetAttribute(L"endellipsis", L"false");
    fitLabelWidth(leftEllipsis);

    for (int i = 0; i < 5; ++i) {
        CommonButton* b = addPageButton(bar, s.b, s.w);
        setButtonText(b, std::to_wstring(i + 2), false);
        numberButtons.push_back(b);
    }
    for (int i = 0; i < 3; ++i)
        windowButtons.push_back(addPageButton(bar, s.b, s.w));

    rightEllipsis = addGreyLabel(bar, L"...", 2);
    rightEllipsis->SetAttribute(L"endellipsis", L"false");
    fitLabelWidth(rightEllipsis);

    lastPageButton = addPageButton(bar, s.b, s.w);

    nextButton = addPageButton(bar, s.b, 0);
    nextButton->setIcons(L"png/next_6.png", L"png/next_6.png", s.iw, s.ih);
    nextButton->onClick = &PageUI::onNext;

    jumpLabel = addGreyLabel(bar, L"跳转到", 2);
    fitLabelWidth(jumpLabel);

    jumpEdit = addCenteredInColumn<CommonEdit>(bar, s.e, s.b);
    jumpEdit->focusBkColor = 0xFFFFFFFF;
    jumpEdit->editor->SetFont(2);
    jumpEdit->placeholder->SetFont(2);
    jumpEdit->editor->SetBkColor(0);
    jumpEdit->editor->SetNativeEditBkColor(0xFFFFFFFF);
    jumpEdit->editor->SetBorderSize(1);
    jumpEdit->editor->SetBorderColor(0xFFE6E6E6);
    jumpEdit->editor->SetNumberOnly(true);
    // Unlike the buttons, the jump box's context is the pager itself, which onJump casts back.
    jumpEdit->onCommit = &PageUI::onJump;
    jumpEdit->onCommitContext = this;

    pageUnitLabel = addGreyLabel(bar, L"页", 2);
    fitLabelWidth(pageUnitLabel);

    // Only the count text shows until the first layout.
    for (CommonButton* b : allButtons())
        cellOf(b)->SetVisible(false);
    for (CControlUI* c : {static_cast<CControlUI*>(leftEllipsis), static_cast<CControlUI*>(rightEllipsis),
                          static_cast<CControlUI*>(jumpLabel), static_cast<CControlUI*>(pageUnitLabel),
                          cellOf(jumpEdit)})
        c->SetVisible(false);
}

PageUI::~PageUI()
{
    for (ButtonContext* c : buttonContexts)
        delete c;
    buttonContexts.clear();
    pageOfButton.clear();
}

CommonButton* PageUI::addPageButton(CHorizontalLayoutUI* bar, int side, int maxWidth)
{
    // Each button sits in its own column cell. Visibility is always switched on that cell
    // (cellOf), so a hidden button also gives up its space.
    auto* b = addCenteredInColumn<CommonButton>(bar, side, side);
    b->style = 1;
    b->PaintNormal();
    if (maxWidth > 0)
        cellOf(b)->SetMaxWidth(maxWidth);
    // Pairs the button with its pager so a static handler can reach both; the pager owns it.
    auto* context = new ButtonContext{this, b};
    buttonContexts.push_back(context);
    b->onClick = &PageUI::onPageButton;
    b->onClickContext = context;
    return b;
}

void PageUI::setButtonText(CommonButton* button, const std::wstring& text, bool fitColumn)
{
    button->setText(text, 5, "center");
    if (fitColumn && button->label) {
        // 10 px wider than the measured text. Setting both the min and the fixed width keeps the
        // layout from shrinking the cell, for example for "1234".
        const int width = getTextMeasureWindow()->measureTextWidth(button->label) + 10;
        CControlUI* column = cellOf(button);
        column->SetMinWidth(width);
        column->SetFixedWidth(width);
    }
}

std::vector<CommonButton*> PageUI::allButtons() const
{
    std::vector<CommonButton*> all{prevButton, firstPageButton};
    all.insert(all.end(), numberButtons.begin(), numberButtons.end());
    all.insert(all.end(), windowButtons.begin(), windowButtons.end());
    all.push_back(lastPageButton);
    all.push_back(nextButton);
    return all;
}

// Records the page that onPageButton will report for this button.
void PageUI::showButton(CommonButton* button, int32_t page)
{
    pageOfButton[button] = page;
    cellOf(button)->SetVisible(true);
}

bool PageUI::setPaging(int64_t total, int64_t offset, int32_t size)
{
    if (size <= 0)
        return false;
    // Ceiling division, for example total 45, size 20 gives 3 pages, and offset 40 is page 2. A
    // total of 0 gives 0 pages.
    const int64_t newCount = total / size + (total % size > 0 ? 1 : 0);
    const int64_t newCurrent = offset / size;
    // Nothing is reset when the position is unchanged, so the layout on screen stays valid.
    if (newCount == pageCount && newCurrent == currentPage && size == pageSize)
        return false;
    pageCount = static_cast<int32_t>(newCount);
    currentPage = static_cast<int32_t>(newCurrent);
    pageSize = size;
    // Cleared so a button hidden now maps to no page; onPageButton then falls back to page 0.
    pageOfButton.clear();
    for (CommonButton* b : allButtons()) {
        unselectButton(b);
        cellOf(b)->SetVisible(false);
    }
    leftEllipsis->SetVisible(false);
    rightEllipsis->SetVisible(false);
    jumpLabel->SetVisible(false);
    pageUnitLabel->SetVisible(false);
    cellOf(jumpEdit)->SetVisible(false);
    return true;
}

bool PageUI::layoutFew()
{
    // The arrows stay hidden here. Example: n=4, c=2 shows "1", "2", "3", "4" and selects
    // numberButtons[1]. With n=7 the last-page button shows page 7, since only five number buttons
    // exist. Even n=0 shows "1".
    const int32_t n = pageCount;
    const int32_t c = currentPage;
    if (n > 7)
        return false;
    showButton(firstPageButton, 0);
    for (int32_t i = 0; i < n - 1 && i < 5; ++i)
        showButton(numberButtons[i], i + 1);
    if (n == 7) {
        setButtonText(lastPageButton, L"7", false);
        showButton(lastPageButton, 6);
    }
    if (c == 0)
        selectButton(firstPageButton);
    else if (c >= 1 && c <= 5)
        selectButton(numberButtons[c - 1]);
    else if (c == 6)
        selectButton(lastPageButton);
    return true;
}

bool PageUI::layoutWindowed()
{
    const int32_t n = pageCount;
    const int32_t c = currentPage;
    if (n <= 7)
        return false;
    showButton(firstPageButton, 0);
    setButtonText(lastPageButton, std::to_wstring(n), true);
    showButton(lastPageButton, n - 1);

    // The previous arrow is hidden on the first page and the next arrow on the last.
    if (c == 0) {
        selectButton(firstPageButton);
        cellOf(nextButton)->SetVisible(true);
    } else if (c == n - 1) {
        selectButton(lastPageButton);
        cellOf(prevButton)->SetVisible(true);
    } else {
        cellOf(prevButton)->SetVisible(true);
        cellOf(nextButton)->SetVisible(true);
    }

    // Example with n=20. For c≤3 the window is pages 1–3 (labels 2–4) with only the right "...".
    // For c=10 it is pages 9–11 with both. From c=16 (n-4) on, it is pages 16–18 (labels 17–19)
    // with only the left "...".
    int32_t firstWindowPage;  // page of the left window button (0-based)
    if (c <= 3) {
        firstWindowPage = 1;
        rightEllipsis->SetVisible(true);
    } else if (c < n - 4) {
        firstWindowPage = c - 1;
        leftEllipsis->SetVisible(true);
        rightEllipsis->SetVisible(true);
    } else {
        firstWindowPage = n - 4;
        leftEllipsis->SetVisible(true);
    }
    for (int i = 0; i < 3; ++i) {
        const int32_t page = firstWindowPage + i;
        setButtonText(windowButtons[i], std::to_wstring(page + 1), true);
        showButton(windowButtons[i], page);
    }

    // Selects the window button that shows c. For n=20: c=16 goes left, c=17 goes to the middle,
    // c=18 goes right, and c=19 is the last-page button selected above. For n=8: c=4 goes left
    // through c==n-4, and c=3 goes right through c==3.
    if (c == 1 || (c == n - 4 && c > 3))
        selectButton(windowButtons[0]);
    else if (c == 2 || (c > 3 && c < n - 4) || c == n - 3)
        selectButton(windowButtons[1]);
    else if (c == 3 || c == n - 2)
        selectButton(windowButtons[2]);

    jumpLabel->SetVisible(true);
    pageUnitLabel->SetVisible(true);
    cellOf(jumpEdit)->SetVisible(true);
    // The jump box is filled with the current page, counted from 1.
    jumpEdit->setText(std::to_wstring(c + 1), L"center");
    return true;
}

void PageUI::report(int64_t offset)
{
    if (onPage)
        onPage(offset, onPageContext);
}

void PageUI::onPrev(void* context)
{
    auto* self = static_cast<ButtonContext*>(context)->pager;
    // Computed in 64 bits. In the windowed layout this arrow is shown only when c>0, so the offset
    // is never negative from a visible button.
    self->report(static_cast<int64_t>(self->pageSize) * (self->currentPage - 1));
}

void PageUI::onNext(void* context)
{
    auto* self = static_cast<ButtonContext*>(context)->pager;
    self->report(static_cast<int64_t>(self->pageSize) * (self->currentPage + 1));
}

void PageUI::onPageButton(void* context)
{
    auto* ctx = static_cast<ButtonContext*>(context);
    PageUI* self = ctx->pager;
    auto it = self->pageOfButton.find(ctx->button);
    // A button without a recorded page reports offset 0.
    const int64_t page = it == self->pageOfButton.end() ? 0 : it->second;
    self->report(page * self->pageSize);
}

void PageUI::onJump(const std::wstring& text, void* context, bool changed)
{
    if (!changed)
        return;
    auto* self = static_cast<PageUI*>(context);
    long long page = 0;
    // A number too large for any page is out of range like any page past
    // the count.
    if (!parsePage(text, page) || page > self->pageCount) {
        self->report(-1);
        return;
    }
    self->report((static_cast<int64_t>(page) - 1) * self->pageSize);
}
