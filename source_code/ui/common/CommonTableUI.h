// CommonTableUI: the detail (list) form of the browse views and the body of
// the transfer lists: a header of resizable columns over rows of cells whose
// widths follow the columns, with mouse selection from CommonContainer.
#pragma once

#include "ui/common/CommonContainer.h"
#include "ui/common/CommonTableHeader.h"

#include <list>
#include <map>
#include <set>
#include <vector>

class CListUI;
class CommonTableUI;

class CommonTableRow : public ButtonBaseUI {
public:
    CommonTableRow();

    CommonTableUI* table = nullptr;
    CHorizontalLayoutUI* cellsLayout = nullptr;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void PaintSelected() override;
    void OnClick() override;
    void OnDoubleClick() override;
};

// The grey text cell.
class CommonTableLabel : public CContainerUI {
public:
    CommonTableLabel();
    CLabelUI* label = nullptr;
};

class CommonTableUI : public CommonContainer {
public:
    CommonTableUI();
    ~CommonTableUI() override;

    CListUI* body = nullptr;
    CommonTableHeader* header = nullptr;
    std::set<CommonTableRow*> selectedRows;
    std::map<CommonTableRow*, std::vector<CControlUI*>> cells;
    std::list<CommonTableRow*> rows;
    void (*onRowDoubleClick)(CommonTableUI* table, CommonTableRow* row) = nullptr;

    CommonTableRow* addRow();
    // A new row before row; null when row is not a row of this table.
    CommonTableRow* insertRowBefore(CommonTableRow* row);
    void removeRow(CommonTableRow* row);
    // Destroys every row; no hooks run.
    void clear();
    // Appends a cell as the row's next column, at that column's width.
    void addCell(CommonTableRow* row, CControlUI* control);
    CControlUI* getCell(CommonTableRow* row, unsigned index) const;
    void selectRow(CommonTableRow* row);
    void selectRows(const std::vector<CommonTableRow*>& list);
    void getSelectedRows(std::set<CommonTableRow*>& out) const;

    void OnSelectAll() override;
    void OnSelectionChanged(const std::vector<CControlUI*>& hits) override;

    static void onHeaderColumnWidthChanged(void* context, unsigned index, int width);

private:
    CommonTableRow* newRow();
};
