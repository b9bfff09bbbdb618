// The header strip of CommonTableUI: column titles in boxes the user widens
// or narrows by dragging their right edge, with an optional sort arrow.
#pragma once

#include "ui/base/ButtonBaseUI.h"

#include <map>
#include <vector>

class CommonCheckBox;
class CommonTableHeader;

class CommonTableHeaderButton : public ButtonBaseUI {
public:
    CommonTableHeaderButton();

    CLabelUI* titleLabel = nullptr;
    // Owners show its cell (the tag) and set its state for the sorted column.
    CommonCheckBox* sortArrow = nullptr;
    // Hover and pressed looks only when true.
    bool sortable = false;
    void (*onClick)(CommonTableHeaderButton* button, bool arrowNotChecked) = nullptr;
    void (*onHover)(CommonTableHeaderButton* button, bool inside) = nullptr;

    // The cell of the sort arrow (shown and hidden as a whole).
    CControlUI* sortArrowCell() const;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void OnClick() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnSizeChanged() override;
};

class CommonTableHeader : public CHorizontalLayoutUI {
public:
    CommonTableHeader();

    std::vector<CommonTableHeaderButton*> columns;
    // Last width reported for each column (0 until the first report).
    std::map<CommonTableHeaderButton*, int> columnWidths;
    void (*onColumnWidthChanged)(void* context, unsigned index, int width) = nullptr;
    void* onColumnWidthChangedContext = nullptr;

    // Appends a column (a 1-px line before every column but the first).
    void addColumn(CommonTableHeaderButton* button);
    // Gives the column's box that width, records it and reports it at once.
    void setColumnWidth(unsigned index, int width);
    // The box of a column changed its size (from the button's size hook).
    void onColumnResized(CommonTableHeaderButton* button);
    // Sum of the recorded column widths.
    int totalWidth() const;
    // The box of a column (null for another control).
    static CHorizontalLayoutUI* boxOf(CommonTableHeaderButton* button);

    // Header and row heights by DPI index.
    static int headerHeight(int dpiIndex);
    static int rowHeight(int dpiIndex);
    // Height of a title's sort arrow (its cell is 3 px wider).
    static int sortArrowSize(int dpiIndex);
};
