/*
 * Builds controls for window layouts. One cell routine, driven by a table of setter pointers per
 * direction, centres a control in a new row or column and records the cell in the control's tag.
 * Simple builders make rows, lines, spacers and user-resizable split rows and columns. Scroll-bar
 * skinning takes its thickness from the current DPI index. Label styling and fitting measure text
 * through the hidden measuring window of that index.
 */
#include "ui/base/LayoutHelpers.h"

#include "platform/ui/UIScrollBar.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/WindowBaseUI.h"

namespace {

// The sizes of a centring cell, by direction: the control's size along the
// cell, the cell's minimum and fixed size across it.
struct CellAxes {
    void (CControlUI::*along)(int);
    void (CControlUI::*minAcross)(int);
    void (CControlUI::*across)(int);
};
// In a row, the control's fixed width runs along the row and the cell's height is fixed across it.
// Columns swap the two.
constexpr CellAxes kRowAxes{&CControlUI::SetFixedWidth, &CControlUI::SetMinHeight, &CControlUI::SetFixedHeight};
constexpr CellAxes kColumnAxes{&CControlUI::SetFixedHeight, &CControlUI::SetMinWidth, &CControlUI::SetFixedWidth};

void placeInCell(CContainerUI* parent, CContainerUI* cell, CControlUI* control, int along, int across,
                 const CellAxes& axes)
{
    if (along != 0) (control->*axes.along)(along);
    // Setting both the minimum and the fixed size across stops the layout from shrinking the cell
    // below that size.
    if (across != 0) {
        (cell->*axes.minAcross)(across);
        (cell->*axes.across)(across);
    }
    parent->Add(cell);
    // Equal spacers on both sides share the free space, which centres the control. With along 0
    // there are no spacers, so the control fills the cell.
    if (along != 0) cell->Add(newSpacer());
    cell->Add(control);
    if (along != 0) cell->Add(newSpacer());
    // The tag is overwritten, so any earlier tag on the control is lost. cellOf reads this pointer
    // back.
    control->SetTag(reinterpret_cast<UINT_PTR>(static_cast<CControlUI*>(cell)));
}

}  // namespace

void placeCentred(CContainerUI* parent, CHorizontalLayoutUI* cell, CControlUI* control, int along, int across)
{
    placeInCell(parent, cell, control, along, across, kRowAxes);
}

void placeCentred(CContainerUI* parent, CVerticalLayoutUI* cell, CControlUI* control, int along, int across)
{
    placeInCell(parent, cell, control, along, across, kColumnAxes);
}

CHorizontalLayoutUI* appendRow(CContainerUI* parent, const RowLook& look)
{
    auto* row = new CHorizontalLayoutUI();
    if (look.height != 0) row->SetFixedHeight(look.height);
    const RECT& in = look.inset;
    // The inset is applied only when at least one side is nonzero.
    if (in.left != 0 || in.top != 0 || in.right != 0 || in.bottom != 0) row->SetInset(in);
    if (look.padding != 0) row->SetChildPadding(look.padding);
    if (look.background != 0) row->SetBkColor(look.background);
    parent->Add(row);
    return row;
}

void addLine(CContainerUI* parent, DWORD color)
{
    auto* line = new CControlUI();
    line->SetFixedHeight(1);
    line->SetBkColor(color);
    parent->Add(line);
}

void addSpacer(CContainerUI* container, int height)
{
    auto* spacer = new CControlUI();
    spacer->SetFixedHeight(height);
    container->Add(spacer);
}

CHorizontalLayoutUI* createSplitRow(int minWidth)
{
    auto* row = new CHorizontalLayoutUI();
    if (minWidth != 0) row->SetMinWidth(minWidth);
    // A 5-px separator in immediate mode makes the row resize live while its edge is dragged.
    row->SetSepWidth(5);
    row->SetSepImmMode(true);
    // The 5-px right inset equals the separator width.
    row->SetInset(MakeRect(0, 0, 5, 0));
    return row;
}

CVerticalLayoutUI* createSplitColumn(int minHeight)
{
    auto* column = new CVerticalLayoutUI();
    if (minHeight != 0) column->SetMinHeight(minHeight);
    // The 700-px cap holds whatever the minimum is.
    column->SetMaxHeight(700);
    column->SetSepHeight(5);
    column->SetSepImmMode(true);
    column->SetInset(MakeRect(0, 0, 0, 5));
    return column;
}

int scrollBarThickness(int dpiIndex)
{
    // Nine thicknesses, one per DPI index, growing with the scale.
    static const int kThickness[9] = {18, 23, 27, 32, 37, 42, 47, 52, 57};
    return dpiValueAt(kThickness, dpiIndex);
}

void skinScrollBars(CContainerUI* container)
{
    if (!container) return;
    int thickness = scrollBarThickness(getDpiScaleIndex());
    // The thumbs are rounded bars: their rounded ends keep their length and
    // only the straight middle stretches (stretched whole they become ovals).
    if (CScrollBarUI* h = container->GetHorizontalScrollBar()) {
        h->SetBkNormalImage(L"png/background_color_1.png");
        h->SetThumbNormalImage(L"file='png/scroll_bar_1.png' corner='12,0,12,0'");
        h->SetThumbPushedImage(L"file='png/scroll_bar_2.png' corner='12,0,12,0'");
        h->SetShowButton1(true);
        h->SetShowButton2(true);
        h->SetButton1NormalImage(L"png/scroll_bar_9.png");
        h->SetButton1PushedImage(L"png/scroll_bar_10.png");
        h->SetButton2NormalImage(L"png/scroll_bar_14.png");
        h->SetButton2PushedImage(L"png/scroll_bar_13.png");
        // The thickness fixes the horizontal bar's height and the vertical bar's width.
        h->SetFixedHeight(thickness);
    }
    if (CScrollBarUI* v = container->GetVerticalScrollBar()) {
        v->SetBkNormalImage(L"png/background_color_1.png");
        v->SetThumbNormalImage(L"file='png/scroll_bar_16.png' corner='0,12,0,12'");
        v->SetThumbPushedImage(L"file='png/scroll_bar_15.png' corner='0,12,0,12'");
        v->SetShowButton1(true);
        v->SetShowButton2(true);
        v->SetButton1NormalImage(L"png/scroll_bar_3.png");
        v->SetButton1PushedImage(L"png/scroll_bar_4.png");
        v->SetButton2NormalImage(L"png/scroll_bar_6.png");
        v->SetButton2PushedImage(L"png/scroll_bar_7.png");
        v->SetFixedWidth(thickness);
    }
}

void fitLabelWidth(CLabelUI* label)
{
    if (!label) return;
    // The width comes from measureTextWidth on the hidden window of the current DPI index. A label
    // already attached to a window is measured with that window's fonts.
    label->SetFixedWidth(getTextMeasureWindow()->measureTextWidth(label));
}

void styleLabel(CLabelUI* label, int font, DWORD color, const char* align)
{
    label->SetFont(font);
    label->SetTextColor(color);
    // A null align becomes an empty word. The narrow word is widened because SetAttribute takes
    // wide strings.
    std::wstring word = AnsiToWide(align ? align : "");
    label->SetAttribute(L"align", word.c_str());
    // The end ellipsis is always on, so text wider than a fixed width is cut with an ellipsis.
    label->SetAttribute(L"endellipsis", L"true");
}

void styleLabelLeft(CLabelUI* label, DWORD color)
{
    styleLabel(label, 2, color, "left");
}

CLabelUI* addLabel(CContainerUI* parent, int font, DWORD color, const char* align, const std::wstring& text)
{
    auto* label = new CLabelUI();
    styleLabel(label, font, color, align);
    label->SetText(text.c_str());
    parent->Add(label);
    return label;
}
