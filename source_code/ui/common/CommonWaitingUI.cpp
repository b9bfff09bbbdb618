#include "ui/common/CommonWaitingUI.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CAniButtonUI.h"

#include <algorithm>

namespace {
// The index of the screen when a panel is built (a panel built later at
// another index takes that index's sizes).
int panelDpiIndex()
{
    return getDpiScaleIndex();
}
}  // namespace

int CommonWaitingUI::spinnerSize(int dpiIndex)
{
    static const int k[9] = {36, 40, 44, 48, 52, 56, 60, 64, 68};
    return dpiValueAt(k, dpiIndex);
}

int CommonWaitingUI::labelWidth(int dpiIndex)
{
    static const int k[9] = {200, 220, 230, 240, 250, 260, 270, 280, 290};
    return dpiValueAt(k, dpiIndex);
}

int CommonWaitingUI::labelHeight(int dpiIndex)
{
    static const int k[9] = {21, 25, 28, 31, 34, 37, 40, 43, 47};
    return dpiValueAt(k, dpiIndex);
}

CommonWaitingUI::CommonWaitingUI()
{
    const int dpi = dpiIndex_ = panelDpiIndex();
    SetBkColor(0xFFFFFFFF);
    SetChildPadding(8);
    Add(newSpacer());
    const int s = spinnerSize(dpi);
    auto* cell = addCenteredInRow<CContainerUI>(this, s, s);
    spinner = createLoadingAnimation(L"gif/gif_4.png");
    cell->Add(spinner);
    label = addCenteredInRow<CLabelUI>(this, labelWidth(dpi), labelHeight(dpi));
    styleLabel(label, 3, 0xFF1F1C1B, "center");
    setText(L"努力加载中...");
    Add(newSpacer());
}

void CommonWaitingUI::setText(const std::wstring& text)
{
    label->SetText(text.c_str());
    // The text's own width, and a little room so that its last glyph is
    // never the one an ellipsis takes.
    const int needed = getTextMeasureWindow()->measureTextWidth(label) + 4;
    label->SetFixedWidth(std::max(labelWidth(dpiIndex_), needed));
}
