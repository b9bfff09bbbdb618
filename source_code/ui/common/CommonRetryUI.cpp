/*
 * Builds two widgets. The first is a failure panel: spacers above and below centre a picture, a
 * grey message and a reload button sized for the DPI; the owner hooks the button's click. The
 * second is CommonTableBytes, a table size cell whose label text and tooltip are rebuilt from
 * doneBytes and totalBytes by updateText.
 */
#include "ui/common/CommonRetryUI.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/UiTextHelpers.h"

namespace {

struct RetrySizes {
    // Picture width and height, label height, and button width and height.
    int iw, ih, lh, bw, bh;
};
const RetrySizes kRetrySizes[9] = {
    {84, 62, 21, 98, 34},   {88, 66, 25, 100, 35},  {92, 70, 28, 110, 38},
    {96, 74, 31, 120, 41},  {100, 78, 34, 130, 44}, {104, 82, 37, 140, 47},
    {108, 86, 40, 150, 50}, {112, 90, 43, 160, 53}, {116, 94, 46, 170, 56},
};

constexpr DWORD kGreyText = 0xFF868686;

}  // namespace

CommonRetryUI::CommonRetryUI()
{
    const RetrySizes& s = dpiValue(kRetrySizes);
    SetBkColor(0xFFFFFFFF);
    SetChildPadding(8);
    Add(newSpacer());
    picture = addCenteredInRow<CControlUI>(this, s.iw, s.ih);
    picture->SetBkImage(L"png/error_4.png");
    label = new CLabelUI();
    styleLabel(label, 2, kGreyText, "center");
    label->SetFixedHeight(s.lh);
    label->SetText(L"加载失败，请检查网络后重新尝试");
    Add(label);
    // No click handler is set here; the owner assigns retryButton's onClick.
    retryButton = addCenteredInRow<CommonMainButton>(this, s.bw, s.bh);
    retryButton->label->SetText(L"重新加载");
    retryButton->label->SetFont(2);
    Add(newSpacer());
}

CommonTableBytes::CommonTableBytes()
{
    SetInset(MakeRect(20, 0, 0, 0));
    createLabel();
}

void CommonTableBytes::createLabel()
{
    label = addLabel(this, 2, kGreyText, "left");
}

void CommonTableBytes::updateText()
{
    // Equal counts show a single size; this includes 0 of 0 and a finished transfer. Otherwise the
    // cell shows the done size, "/ " and the total.
    std::wstring text = doneBytes == totalBytes
                            ? formatByteSize(totalBytes)
                            : formatByteSize(doneBytes) + L"/ " + formatByteSize(totalBytes);
    label->SetText(text.c_str());
    label->SetToolTip(text.c_str());
}
