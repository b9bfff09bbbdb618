/*
 * Builds the content and the state colours of four button kinds on ButtonBaseUI's paint hooks.
 * CommonButton chooses its background, label colour and visible icon by its style field on every
 * paint hook. setIcons and setText each replace the whole content, so a button holds either an
 * icon pair or a caption. CommonMainButton and CommonSecondButton build a centred caption row in
 * their constructors and paint through paintFace. CommonIconButton swaps its background image per
 * state, and every OnClick calls the owner's function pointer only when it is set.
 */
#include "ui/common/CommonButton.h"

#include "platform/ui/UIRender.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"

namespace {
// A row holding only the caption, centred (the caption fills the button).
CLabelUI* addCaptionRow(CContainerUI* button, int font, DWORD color)
{
    auto* row = new CHorizontalLayoutUI();
    button->Add(row);
    auto* label = new CLabelUI();
    label->SetFont(font);
    label->SetTextColor(color);
    label->SetAttribute(L"align", L"center");
    label->SetAttribute(L"endellipsis", L"true");
    row->Add(label);
    // Returned so the constructors can keep the label in their label field.
    return label;
}
}  // namespace

// --- CommonButton ---

CommonButton::CommonButton()
{
    // style is still its default 0 here, so the first look is style 0's until a paint hook runs
    // again.
    PaintNormal();
}

void CommonButton::setIcons(const std::wstring& normalImage, const std::wstring& altImage, int width, int height)
{
    // label is cleared so getText and setLabelColor no longer reach the removed caption.
    RemoveAll();
    label = nullptr;
    auto* row = new CHorizontalLayoutUI();
    Add(row);
    // Spacers on both sides centre the width x height cell horizontally.
    row->Add(newSpacer());
    auto* cell = addCenteredInColumn<CContainerUI>(row, width, height);
    row->Add(newSpacer());
    icon = new CControlUI();
    icon->SetBkImage(imageDesc(normalImage).c_str());
    cell->Add(icon);
    altIcon = new CControlUI();
    altIcon->SetBkImage(imageDesc(altImage).c_str());
    // Both icons share one cell; showIcons keeps only one of them visible.
    cell->Add(altIcon);
    // Repainting sets the icons' visibility at once: the normal look shows icon and hides altIcon.
    PaintNormal();
}

void CommonButton::setText(const std::wstring& text, int font, const char* align)
{
    RemoveAll();
    icon = altIcon = nullptr;
    label = addLabel(this, font, 0xFF1F1C1B, align);
    label->SetToolTip(text.c_str());
    label->SetText(text.c_str());
    // Style 0 takes the caption's width as measured on the hidden measuring window, on every call,
    // so a longer caption widens the button. style is read at this moment, so it must be set
    // before setText for this rule and the next one to apply.
    if (style == 0) SetFixedWidth(getTextMeasureWindow()->measureTextWidth(label));
    if (style == 4) label->SetTextColor(0xFFD5995C);
    PaintNormal();
}

std::wstring CommonButton::getText() const
{
    // Empty while the button holds icons instead of a caption.
    return label ? std::wstring(label->GetText()) : std::wstring();
}

void CommonButton::showIcons(bool enabledLook)
{
    // Both pointers are null after setText, and the call then changes nothing.
    if (icon) icon->SetVisible(enabledLook);
    if (altIcon) altIcon->SetVisible(!enabledLook);
}

void CommonButton::setLabelColor(DWORD color)
{
    if (label) label->SetTextColor(color);
}

void CommonButton::PaintNormal()
{
    showIcons(true);
    // Styles 0, 2 and 3 clear the background with colour 0. Style 1 is the only style that
    // recolours its label per state, and it sets its 5 x 5 rounded corners here.
    switch (style) {
    case 0:
    case 2:
    case 3: SetBkColor(0); break;
    case 1:
        SetBkColor(0xFFF1F2F3);
        setLabelColor(0xFF868686);
        SetBorderRound(MakeSize(5, 5));
        break;
    case 4: SetBkColor(0xFFFFFFFF); break;
    default: break;
    }
}

void CommonButton::PaintHover()
{
    showIcons(true);
    switch (style) {
    case 0:
    case 4: SetBkColor(0xFFF5E6D7); break;
    case 1:
        SetBkColor(0xFFB1B1B3);
        setLabelColor(0xFFFFFFFF);
        break;
    case 2: SetBkColor(0x55FFFFFF); break;
    case 3: SetBkColor(0xFF979797); break;
    case 5: SetBkColor(0xFF000000); break;
    default: break;
    }
}

void CommonButton::PaintPressed()
{
    showIcons(true);
    switch (style) {
    case 0:
    case 4: SetBkColor(0xFFF7DFC6); break;
    case 1:
        SetBkColor(0xFF858586);
        setLabelColor(0xFFFFFFFF);
        break;
    case 2: SetBkColor(0x22FFFFFF); break;
    case 3: SetBkColor(0xFF979797); break;
    default: break;
    }
}

void CommonButton::PaintSelected()
{
    showIcons(true);
    // Only style 1 has a selected look, and it matches its pressed look.
    if (style == 1) {
        SetBkColor(0xFF858586);
        setLabelColor(0xFFFFFFFF);
    }
}

void CommonButton::PaintDisabled()
{
    // Disabled shows altIcon instead of icon, and style 1 returns to its normal colours.
    showIcons(false);
    switch (style) {
    case 0: SetBkColor(0); break;
    case 1:
        SetBkColor(0xFFF1F2F3);
        setLabelColor(0xFF868686);
        break;
    default: break;
    }
}

void CommonButton::OnClick()
{
    // The context pointer is passed through as it is.
    if (onClick) onClick(onClickContext);
}

// --- CommonMainButton ---

CommonMainButton::CommonMainButton()
{
    label = addCaptionRow(this, 3, 0xFFFFFFFF);
    PaintNormal();
}

void CommonMainButton::PaintNormal()
{
    paintFace(0xFFF7B878, 0xFFD5995C, 0xFFCE8B48);
}

void CommonMainButton::PaintHover()
{
    paintFace(0xFFFFCD9A, 0xFFE4A96D, 0xFFEBA864);
}

void CommonMainButton::PaintPressed()
{
    // Pressed shares the normal face.
    PaintNormal();
}

void CommonMainButton::PaintDisabled()
{
    paintFace(0xFFEFEFEF, 0xFFDCDCDC, 0xFFCFCFCF);
}

void CommonMainButton::OnClick()
{
    // Unlike the other buttons, onClick receives the button itself and no context.
    if (onClick) onClick(this);
}

// --- CommonSecondButton ---

CommonSecondButton::CommonSecondButton()
{
    label = addCaptionRow(this, 2, 0xFF484848);
    PaintNormal();
}

void CommonSecondButton::PaintNormal()
{
    // Every hook sets the caption colour again because the disabled look changes it.
    label->SetTextColor(0xFF484848);
    paintFace(0xFFEFEFEF, 0xFFDCDCDC, 0xFFCFCFCF);
}

void CommonSecondButton::PaintHover()
{
    label->SetTextColor(0xFF484848);
    paintFace(0xFFFFFFFF, 0xFFEBEBEB, 0xFFDCDCDC);
}

void CommonSecondButton::PaintPressed()
{
    label->SetTextColor(0xFF484848);
    paintFace(0xFFE4E4E4, 0xFFCCCCCC, 0xFFC4C4C4);
}

void CommonSecondButton::PaintDisabled()
{
    label->SetTextColor(0xFFC9C9C9);
    paintFace(0x7FEFEFEF, 0x7FDCDCDC, 0xFFEBEBEB);
}

void CommonSecondButton::OnClick()
{
    if (onClick) onClick(onClickContext);
}

// --- CommonIconButton ---

CommonIconButton::CommonIconButton() = default;

void CommonIconButton::PaintNormal()
{
    // The description is rebuilt from the field on every paint, so owners may change the image
    // paths after construction and the next paint uses them.
    SetBkImage(imageDesc(normalImage).c_str());
}

void CommonIconButton::PaintHover()
{
    SetBkImage(imageDesc(hoverImage).c_str());
}

void CommonIconButton::PaintPressed()
{
    SetBkImage(imageDesc(pressedImage).c_str());
}

void CommonIconButton::OnMouseEnter()
{
    if (onMouseEnter) onMouseEnter(onMouseEnterContext);
}

void CommonIconButton::OnClick()
{
    if (onClick) onClick(onClickContext);
}
