#include "ui/common/CommonWindowButtons.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonImage.h"

int windowButtonGlyphSize(int dpiIndex)
{
    static const int kGlyph[9] = {20, 20, 30, 30, 30, 35, 35, 40, 45};
    return dpiValueAt(kGlyph, dpiIndex);
}

namespace {
CControlUI* buildGlyph(ButtonBaseUI* button, const std::wstring& image)
{
    auto* row = new CHorizontalLayoutUI();
    button->Add(row);
    row->Add(newSpacer());
    int s = windowButtonGlyphSize(getDpiScaleIndex());
    CControlUI* glyph = addCenteredInColumn<CContainerUI>(row, s, s);
    row->Add(newSpacer());
    glyph->SetBkImage(imageDesc(image).c_str());
    button->SetBkColor(0);
    button->SetBorderSize(0);
    return glyph;
}

void setButtonsLook(CControlUI* c, DWORD top, DWORD bottom, DWORD border)
{
    c->SetBkColor(top);
    c->SetBkColor2(bottom);
    c->SetBorderSize(1);
    c->SetBorderColor(border);
}

void clearLook(CControlUI* c)
{
    c->SetBkColor(0);
    c->SetBkColor2(0);
    c->SetBorderSize(0);
}
}  // namespace

// --- close ---

CommonCloseWindowButton::CommonCloseWindowButton(int variant)
{
    if (variant == 0) {
        normalImage = L"png/3/close_2.png";
        hoverImage = L"png/3/close_3.png";
    } else if (variant == 1) {
        normalImage = L"png/3/close_3.png";
        hoverImage = L"png/3/close_3.png";
    }
    glyph = buildGlyph(this, normalImage);
}

void CommonCloseWindowButton::PaintNormal()
{
    glyph->SetBkImage(imageDesc(normalImage).c_str());
    clearLook(this);
}

void CommonCloseWindowButton::PaintHover()
{
    glyph->SetBkImage(imageDesc(hoverImage).c_str());
    setButtonsLook(this, 0xFFFF9191, 0xFFF66767, 0xFFE66060);
}

void CommonCloseWindowButton::PaintPressed()
{
    glyph->SetBkImage(imageDesc(normalImage).c_str());
    setButtonsLook(this, 0xFFF58484, 0xFFDB5656, 0xFFE66060);
}

void CommonCloseWindowButton::OnClick()
{
    if (onClick) onClick(onClickContext);
}

// --- maximise ---

CommonMaxWindowButton::CommonMaxWindowButton(int variant)
{
    if (variant == 0) {
        maximizeImage = L"png/3/maximize_3.png";
        restoreImage = L"png/3/narrow_3.png";
    } else if (variant == 1) {
        maximizeImage = L"png/3/maximize_2.png";
        restoreImage = L"png/3/narrow_2.png";
    }
    glyph = buildGlyph(this, maximizeImage);
}

void CommonMaxWindowButton::setMaximized(bool m)
{
    maximized = m;
    glyph->SetBkImage(imageDesc(maximized ? restoreImage : maximizeImage).c_str());
}

void CommonMaxWindowButton::PaintNormal()
{
    clearLook(this);
}

void CommonMaxWindowButton::PaintHover()
{
    setButtonsLook(this, 0xFFDCDCDE, 0xFFCACACC, 0xFFB3B3B3);
}

void CommonMaxWindowButton::PaintPressed()
{
    setButtonsLook(this, 0xFFCCCDCF, 0xFFBBBBBD, 0xFFB3B3B3);
}

void CommonMaxWindowButton::OnClick()
{
    setMaximized(!maximized);
    if (onToggle) onToggle(maximized, onToggleContext);
}

// --- minimise ---

CommonMinWindowButton::CommonMinWindowButton(int variant)
{
    if (variant == 0) image = L"png/3/minimize_3.png";
    else if (variant == 1) image = L"png/3/minimize_2.png";
    glyph = buildGlyph(this, image);
}

void CommonMinWindowButton::PaintNormal()
{
    glyph->SetBkImage(imageDesc(image).c_str());
    clearLook(this);
}

void CommonMinWindowButton::PaintHover()
{
    setButtonsLook(this, 0xFFDCDCDE, 0xFFCACACC, 0xFFB3B3B3);
}

void CommonMinWindowButton::PaintPressed()
{
    setButtonsLook(this, 0xFFCCCDCF, 0xFFBBBBBD, 0xFFB3B3B3);
}

void CommonMinWindowButton::OnClick()
{
    if (onClick) onClick(onClickContext);
}

// --- check box ---

CommonCheckBox::CommonCheckBox()
{
    checkedFace = new CommonImage();
    uncheckedFace = new CommonImage();
    Add(checkedFace);
    Add(uncheckedFace);
    checkedFace->SetVisible(false);
    uncheckedFace->SetVisible(false);
}

void CommonCheckBox::setImages(const std::wstring& checkedImage_, const std::wstring& uncheckedImage_)
{
    checkedImage = checkedImage_;
    uncheckedImage = uncheckedImage_;
    // A box not placed yet gets its faces when it is (every resize fits
    // them): a tree builds one box per row, most never in sight.
    if (!m_placed) return;
    checkedFace->setImage(checkedImage);
    uncheckedFace->setImage(uncheckedImage);
}

void CommonCheckBox::setChecked(bool c)
{
    checked = c;
    checkedFace->SetVisible(c);
    uncheckedFace->SetVisible(!c);
}

void CommonCheckBox::OnClick()
{
    if (onToggle) {
        onToggle(onToggleContext, !checked);
        return;
    }
    setChecked(!checked);
}

CommonCheckBoxCaption::CommonCheckBoxCaption(CommonCheckBox* b) : box(b)
{
    label = new CLabelUI();
    Add(label);
}

void CommonCheckBoxCaption::OnClick()
{
    // The words click the box only as far as the box itself would take it.
    if (box && !box->isDisabled()) box->OnClick();
}

void CommonCheckBox::OnSizeChanged()
{
    m_placed = true;
    for (CommonImage* face : {checkedFace, uncheckedFace}) {
        face->SetFixedWidth(GetWidth());
        face->SetFixedHeight(GetHeight());
    }
    setImages(checkedImage, uncheckedImage);
}
