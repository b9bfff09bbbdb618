/*
 * Builds a table header strip. Each column button sits in its own box, linked by tags: the
 * button's tag points to the box, and the box's tag points to the header. When a box is resized,
 * the button's OnSizeChanged follows these tags to onColumnResized. That method reports a width
 * only if it differs from the width recorded in columnWidths. setColumnWidth records and reports a
 * width at the moment it sets it. The sort arrow only shows state; clicks go through the button to
 * its owner.
 */
#include "ui/common/CommonTableHeader.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonWindowButtons.h"

#include <algorithm>

namespace {

// Indexed by DPI scale index: header height, table row height, and sort arrow height.
const int kHeaderHeight[9] = {32, 40, 48, 56, 64, 72, 80, 88, 98};
const int kHeaderRowHeight[9] = {42, 53, 63, 73, 83, 93, 103, 113, 123};
const int kSortArrow[9] = {5, 7, 9, 11, 13, 15, 17, 19, 21};

// The arrow's own toggle is swallowed; sorting is driven by the header button's click.
void ignoreToggle(void*, bool) {}

}  // namespace

CommonTableHeaderButton::CommonTableHeaderButton()
{
    auto* row = appendRow(this, {.inset = MakeRect(24, 0, 19, 0), .padding = 6});
    titleLabel = addLabel(row, 3, 0xFF868686, "left");
    const int arrow = dpiValue(kSortArrow);
    // The arrow's cell is 3 px wider than it is tall.
    sortArrow = addCenteredInColumn<CommonCheckBox>(row, arrow + 3, arrow);
    sortArrow->setImages(L"png/asc_4.png", L"png/desc_4.png");
    sortArrow->setChecked(false);
    sortArrow->onToggle = &ignoreToggle;
    // Hidden until an owner shows it for the sorted column.
    sortArrowCell()->SetVisible(false);
}

CControlUI* CommonTableHeaderButton::sortArrowCell() const
{
    return cellOf(sortArrow);
}

void CommonTableHeaderButton::PaintNormal()
{
    // Every normal-state paint clears the background and hides the arrow's cell again.
    SetBkColor(0);
    sortArrowCell()->SetVisible(false);
}

void CommonTableHeaderButton::PaintHover()
{
    // Columns that are not sortable keep the background from their last normal paint.
    if (sortable)
        SetBkColor(0xFFEAEAEA);
}

void CommonTableHeaderButton::PaintPressed()
{
    if (sortable)
        SetBkColor(0xFFE0E0E0);
}

void CommonTableHeaderButton::OnClick()
{
    // Passes the opposite of the arrow's state: an unchecked arrow gives true.
    if (onClick)
        onClick(this, !sortArrow->checked);
}

void CommonTableHeaderButton::OnMouseEnter()
{
    if (onHover)
        onHover(this, true);
}

void CommonTableHeaderButton::OnMouseLeave()
{
    if (onHover)
        onHover(this, false);
}

void CommonTableHeaderButton::OnSizeChanged()
{
    CHorizontalLayoutUI* box = CommonTableHeader::boxOf(this);
    // A button not yet added through addColumn has no box tag, so nothing is reported.
    if (!box)
        return;
    auto* header = reinterpret_cast<CommonTableHeader*>(box->GetTag());
    if (header)
        header->onColumnResized(this);
}

CommonTableHeader::CommonTableHeader()
{
    SetBkColor(0xFFF0F0F2);
    SetFixedHeight(headerHeight(getDpiScaleIndex()));
}

int CommonTableHeader::headerHeight(int dpiIndex) { return dpiValueAt(kHeaderHeight, dpiIndex); }
int CommonTableHeader::rowHeight(int dpiIndex) { return dpiValueAt(kHeaderRowHeight, dpiIndex); }
int CommonTableHeader::sortArrowSize(int dpiIndex) { return dpiValueAt(kSortArrow, dpiIndex); }

CHorizontalLayoutUI* CommonTableHeader::boxOf(CommonTableHeaderButton* button)
{
    return button ? reinterpret_cast<CHorizontalLayoutUI*>(button->GetTag()) : nullptr;
}

void CommonTableHeader::addColumn(CommonTableHeaderButton* button)
{
    // Null buttons and buttons already added are ignored, because columnWidths is keyed by button.
    if (!button || columnWidths.count(button))
        return;
    if (!columns.empty()) {
        auto* line = addCenteredInColumn<CControlUI>(this, 1, 0);
        line->SetBkColor(0xFFB1B1B1);
    }
    CHorizontalLayoutUI* box = createSplitRow(100);
    Add(box);
    box->SetTag(reinterpret_cast<UINT_PTR>(this));
    box->Add(button);
    button->SetTag(reinterpret_cast<UINT_PTR>(box));
    columns.push_back(button);
    columnWidths[button] = 0;
}

void CommonTableHeader::setColumnWidth(unsigned index, int width)
{
    if (index >= columns.size())
        return;
    CHorizontalLayoutUI* box = boxOf(columns[index]);
    // An unchanged width sets nothing and triggers no callback.
    if (box->GetWidth() == width)
        return;
    box->SetFixedWidth(width);
    // Recorded now: the table's rows take the right total width at once, and
    // the box's size report at the next paint finds nothing new instead of
    // walking every row again in the middle of a paint.
    columnWidths[columns[index]] = width;
    if (onColumnWidthChanged)
        onColumnWidthChanged(onColumnWidthChangedContext, index, width);
}

void CommonTableHeader::onColumnResized(CommonTableHeaderButton* button)
{
    auto it = std::find(columns.begin(), columns.end(), button);
    if (it == columns.end())
        return;
    const unsigned index = static_cast<unsigned>(it - columns.begin());
    const int width = boxOf(button)->GetWidth();
    // Example: recorded 120, box now 150, so 150 is stored and reported. Without a callback, the
    // width is not recorded either.
    if (width != columnWidths[button] && onColumnWidthChanged) {
        columnWidths[button] = width;
        onColumnWidthChanged(onColumnWidthChangedContext, index, width);
    }
}

int CommonTableHeader::totalWidth() const
{
    int sum = 0;
    // Only recorded widths count, so columns that have not yet reported add 0.
    for (const auto& entry : columnWidths)
        sum += entry.second;
    return sum;
}
