// Layout helpers shared by every window and widget: centring templates that
// put one control at a fixed size in the middle of a new row or column (the
// control's tag then holds that wrapper, so owners show, hide and resize the
// whole cell through it), spacers, rows and columns the user can resize,
// scroll-bar skinning and label styling.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIRender.h"

#include <string>
#include <utility>

// An image description of a file whose name is quoted safely (empty for
// no file), so a name holding a quote cannot add keys of its own.
inline CDuiString imageDesc(const std::wstring& path)
{
    return path.empty() ? CDuiString() : CRenderEngine::MakeImageString(path);
}

// A plain control with no fixed size (shares free space with its siblings).
inline CControlUI* newSpacer() { return new CControlUI(); }

// The wrapper row or column of a control placed by a centring template.
inline CControlUI* cellOf(CControlUI* control)
{
    return control ? reinterpret_cast<CControlUI*>(control->GetTag()) : nullptr;
}

// Appends cell to parent and puts control in it: with along != 0 the
// control gets that fixed size along the cell (its width in a row, its
// height in a column) and sits between two spacers; with along == 0 it
// alone fills the cell. across != 0 fixes the cell's size across (its
// height as a row, its width as a column). The control's tag then holds the
// cell.
void placeCentred(CContainerUI* parent, CHorizontalLayoutUI* cell, CControlUI* control, int along, int across);
void placeCentred(CContainerUI* parent, CVerticalLayoutUI* cell, CControlUI* control, int along, int across);

// T centred horizontally in a new row of fixed height appended to parent.
// Width 0: T alone fills the row. Height 0: the row gets no fixed height.
template <class T>
T* addCenteredInRow(CContainerUI* parent, int width, int height)
{
    T* control = new T();
    placeCentred(parent, new CHorizontalLayoutUI(), control, width, height);
    return control;
}

// T centred vertically in a new column of fixed width appended to parent.
// Height 0: T alone fills the column. Width 0: the column gets no fixed
// width (it takes the width left free). T is made from the arguments that
// follow.
template <class T, class... Made>
T* addCenteredInColumn(CContainerUI* parent, int width, int height, Made&&... made)
{
    T* control = new T(std::forward<Made>(made)...);
    placeCentred(parent, new CVerticalLayoutUI(), control, height, width);
    return control;
}

// The label form: a column of no fixed width holding the label centred at
// the given height.
template <class T>
T* addCenteredInColumn(CContainerUI* parent, int height)
{
    return addCenteredInColumn<T>(parent, 0, height);
}

// How appendRow sets up a row; a zero leaves that property unset.
struct RowLook {
    int height = 0;
    RECT inset{0, 0, 0, 0};
    int padding = 0;  // between children
    DWORD background = 0;
};
// A new row appended to parent with that look.
CHorizontalLayoutUI* appendRow(CContainerUI* parent, const RowLook& look);

// Appends a 1-px horizontal line of that colour.
void addLine(CContainerUI* parent, DWORD color);
// Appends a plain control of fixed height (a vertical gap).
void addSpacer(CContainerUI* container, int height);

// A row whose width the user drags at its right edge (5-px strip, live).
CHorizontalLayoutUI* createSplitRow(int minWidth);
// A column whose height the user drags at its bottom edge (at most 700 px).
CVerticalLayoutUI* createSplitColumn(int minHeight);

// Scroll-bar thickness by DPI index 1..9.
int scrollBarThickness(int dpiIndex);
// Gives the container's existing scroll bars the program's images and the
// DPI thickness; a missing bar is skipped.
void skinScrollBars(CContainerUI* container);

// Fixes the label's width to the width of its current text (0 when empty).
void fitLabelWidth(CLabelUI* label);
// Font id, text colour, alignment word ("left", "center") and end ellipsis.
void styleLabel(CLabelUI* label, int font, DWORD color, const char* align);
inline void styleLabel(CLabelUI* label, int font, DWORD color, const std::string& align)
{
    styleLabel(label, font, color, align.c_str());
}
// styleLabel with font 2, that colour and "left".
void styleLabelLeft(CLabelUI* label, DWORD color);
// A new label styled as styleLabel does, holding text, appended to parent.
CLabelUI* addLabel(CContainerUI* parent, int font, DWORD color, const char* align, const std::wstring& text = {});
