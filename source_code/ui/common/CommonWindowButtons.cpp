/*
 * The title-bar buttons (close, maximize/restore, minimize) and a check box with an optional
 * clickable caption. Each title-bar button centres a square glyph between spacers. For hover and
 * pressed it paints a face from a fixed set of top, bottom and border colours, and it picks its
 * pictures by variant, 0 for light and 1 for dark. Clicks go out through plain function pointers
 * with a caller-supplied context. The check box keeps two stacked picture faces, only one visible
 * at a time, and loads their pictures only once it has been given a size.
 */
#include "ui/common/CommonWindowButtons.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonImage.h"

int windowButtonGlyphSize(int dpiIndex)
{
    // Glyph side length for each DPI index, read through `dpiValueAt`.
    static const int kGlyph[9] = {20, 20, 30, 30, 30, 35, 35, 40, 45};
    return dpiValueAt(kGlyph, dpiIndex);
}

namespace {
// Each face lists the top, bottom and border colours passed to `paintFace`; close gets its own
// pair, and maximize and minimize share the grey pair.
constexpr WindowButtonFace kCloseHover{0xFFFF9191, 0xFFF66767, 0xFFE66060};
constexpr WindowButtonFace kClosePressed{0xFFF58484, 0xFFDB5656, 0xFFE66060};
constexpr WindowButtonFace kGreyHover{0xFFDCDCDE, 0xFFCACACC, 0xFFB3B3B3};
constexpr WindowButtonFace kGreyPressed{0xFFCCCDCF, 0xFFBBBBBD, 0xFFB3B3B3};

// A picture of variant 0 (light title bars) or 1 (dark).
const wchar_t* ofVariant(int variant, const wchar_t* light, const wchar_t* dark)
{
    // Any variant other than 0 or 1 yields an empty path, which the paint methods skip.
    return variant == 0 ? light : variant == 1 ? dark : L"";
}
}  // namespace

// --- the title-bar buttons ---

CommonWindowButton::CommonWindowButton(const WindowButtonFace& hover, const WindowButtonFace& pressed)
    : m_hover(hover), m_pressed(pressed)
{
    auto* row = new CHorizontalLayoutUI();
    Add(row);
    // The glyph sits between two spacers, which keep it centred horizontally at every button
    // width.
    row->Add(newSpacer());
    int s = windowButtonGlyphSize(getDpiScaleIndex());
    glyph = addCenteredInColumn<CContainerUI>(row, s, s);
    row->Add(newSpacer());
    SetBkColor(0);
    SetBorderSize(0);
}

void CommonWindowButton::showGlyph(const std::wstring& image) { glyph->SetBkImage(imageDesc(image).c_str()); }

void CommonWindowButton::PaintNormal()
{
    // An empty path leaves the glyph that is already shown; the face is cleared in either case.
    if (const std::wstring image = restingGlyph(); !image.empty()) showGlyph(image);
    clearFace();
}

void CommonWindowButton::PaintHover()
{
    if (const std::wstring image = hoverGlyph(); !image.empty()) showGlyph(image);
    paintFace(m_hover.top, m_hover.bottom, m_hover.border);
}

void CommonWindowButton::PaintPressed()
{
    // Pressing shows the resting glyph, not the hover one, over the pressed colours.
    if (const std::wstring image = restingGlyph(); !image.empty()) showGlyph(image);
    paintFace(m_pressed.top, m_pressed.bottom, m_pressed.border);
}

CommonCloseWindowButton::CommonCloseWindowButton(int variant)
    : CommonWindowButton(kCloseHover, kClosePressed),
      hoverImage(ofVariant(variant, L"png/3/close_3.png", L"png/3/close_3.png")),
      normalImage(ofVariant(variant, L"png/3/close_2.png", L"png/3/close_3.png"))
{
    showGlyph(normalImage);
}

void CommonCloseWindowButton::OnClick()
{
    if (onClick) onClick(onClickContext);
}

CommonMaxWindowButton::CommonMaxWindowButton(int variant)
    : CommonWindowButton(kGreyHover, kGreyPressed),
      maximizeImage(ofVariant(variant, L"png/3/maximize_3.png", L"png/3/maximize_2.png")),
      restoreImage(ofVariant(variant, L"png/3/narrow_3.png", L"png/3/narrow_2.png"))
{
    showGlyph(maximizeImage);
}

void CommonMaxWindowButton::setMaximized(bool m)
{
    maximized = m;
    // While the window is maximized the button shows the restore picture, and the maximize picture
    // otherwise.
    showGlyph(maximized ? restoreImage : maximizeImage);
}

void CommonMaxWindowButton::OnClick()
{
    // The state flips before the callback, so `onToggle` receives the new maximized state.
    setMaximized(!maximized);
    if (onToggle) onToggle(maximized, onToggleContext);
}

CommonMinWindowButton::CommonMinWindowButton(int variant)
    : CommonWindowButton(kGreyHover, kGreyPressed),
      image(ofVariant(variant, L"png/3/minimize_3.png", L"png/3/minimize_2.png"))
{
    showGlyph(image);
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
    // Both faces start hidden, so the box shows neither picture until `setChecked` is first
    // called.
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
    // Once the box is placed, new pictures apply at once.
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
        // With a toggle hook the box leaves its state alone: the hook gets the requested value and
        // must call `setChecked` for the box to change.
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
    // The first size marks the box as placed; each resize stretches both faces to the box before
    // the stored pictures are applied.
    m_placed = true;
    for (CommonImage* face : {checkedFace, uncheckedFace}) {
        face->SetFixedWidth(GetWidth());
        face->SetFixedHeight(GetHeight());
    }
    // Reapplying the stored paths loads pictures that a call to `setImages` made before placement
    // only recorded.
    setImages(checkedImage, uncheckedImage);
}
