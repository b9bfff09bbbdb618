/*
 * A table of rows under a resizable column header, held in a scrolling list whose header slot
 * carries the column header. Each row is a hit-proxied button holding a horizontal layout of cell
 * controls. The `cells` map is the membership record: a row is part of the table exactly while it
 * is a key there. The `rows` list keeps display order, and `selectedRows` holds the current
 * selection. Cell widths come from the header's columns when cells are added. Later width changes
 * reach every row through the header's static callback, which gets the table back as its context
 * pointer.
 */
#include "ui/common/CommonTableUI.h"

#include "platform/ui/UIList.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"

#include <algorithm>

namespace {
// Background of a row under the mouse; pressed and selected rows share the second colour.
constexpr DWORD kTableHoverColor = 0xFFF5E6D7;
constexpr DWORD kTableSelectedColor = 0xFFF7DFC6;
}  // namespace

CommonTableRow::CommonTableRow()
{
    addHitProxy();
    cellsLayout = new CHorizontalLayoutUI();
    Add(cellsLayout);
}

// Zero clears the row's background, so the table's own background shows through.
void CommonTableRow::PaintNormal() { SetBkColor(0); }
void CommonTableRow::PaintHover() { SetBkColor(kTableHoverColor); }
void CommonTableRow::PaintPressed() { SetBkColor(kTableSelectedColor); }
void CommonTableRow::PaintSelected() { SetBkColor(kTableSelectedColor); }

void CommonTableRow::OnClick()
{
    // A plain click replaces the whole selection with this one row.
    if (table)
        table->selectRows({this});
}

void CommonTableRow::OnDoubleClick()
{
    if (table && table->onRowDoubleClick)
        table->onRowDoubleClick(table, this);
}

CommonTableLabel::CommonTableLabel()
{
    // The 20-pixel left inset indents the grey text from the cell's edge.
    SetInset(MakeRect(20, 0, 0, 0));
    label = addLabel(this, 2, 0xFF868686, "left");
}

CommonTableUI::CommonTableUI()
{
    selectionEnabled = true;
    body = new CListUI();
    Add(body);
    body->EnableScrollBar(true, true);
    skinScrollBars(body);
    body->SetChildPadding(1);
    header = new CommonTableHeader();
    body->GetHeader()->SetFixedHeight(header->GetFixedHeight());
    body->GetHeader()->Add(header);
    header->onColumnWidthChanged = &CommonTableUI::onHeaderColumnWidthChanged;
    header->onColumnWidthChangedContext = this;
}

CommonTableUI::~CommonTableUI() = default;

CommonTableRow* CommonTableUI::newRow()
{
    auto* row = new CommonTableRow();
    row->table = this;
    // Rows take their height from the header for the current DPI index and span the header's total
    // width, so every column has room in them.
    row->SetFixedHeight(CommonTableHeader::rowHeight(getDpiScaleIndex()));
    row->SetFixedWidth(header->totalWidth());
    return row;
}

CommonTableRow* CommonTableUI::addRow()
{
    CommonTableRow* row = newRow();
    body->Add(row);
    // Creating the empty cell vector is what makes the row a member: `removeRow`, `addCell` and
    // the selection filters all test `cells`.
    cells[row];
    rows.push_back(row);
    return row;
}

CommonTableRow* CommonTableUI::insertRowBefore(CommonTableRow* row)
{
    auto it = std::find(rows.begin(), rows.end(), row);
    if (it == rows.end())
        return nullptr;
    // The new row takes the list position the old one had, pushing the old one down; `rows` gets
    // the same order through `list::insert` before `it`.
    const int index = body->GetItemIndex(row);
    CommonTableRow* added = newRow();
    body->AddAt(added, index);
    cells[added];
    rows.insert(it, added);
    return added;
}

void CommonTableUI::removeRow(CommonTableRow* row)
{
    // Unknown rows, including ones already removed, are ignored, so removing twice is harmless.
    if (!cells.count(row))
        return;
    cells.erase(row);
    rows.remove(row);
    selectedRows.erase(row);
    body->Remove(row);
}

void CommonTableUI::clear()
{
    body->RemoveAll();
    cells.clear();
    rows.clear();
    selectedRows.clear();
}

void CommonTableUI::addCell(CommonTableRow* row, CControlUI* control)
{
    auto it = cells.find(row);
    if (it == cells.end() || !control)
        return;
    // The cell's column is the number of cells the row already has: a row with two cells puts the
    // next one in column 2.
    const size_t index = it->second.size();
    int width = 0;
    // Cells past the header's last column get width 0.
    if (index < header->columns.size())
        width = header->columnWidths[header->columns[index]];
    row->cellsLayout->Add(control);
    control->SetFixedWidth(width);
    it->second.push_back(control);
}

CControlUI* CommonTableUI::getCell(CommonTableRow* row, unsigned index) const
{
    auto it = cells.find(row);
    // Null for a row not in the table or an index past its last cell.
    if (it == cells.end() || index >= it->second.size())
        return nullptr;
    return it->second[index];
}

void CommonTableUI::selectRow(CommonTableRow* row)
{
    if (cells.count(row))
        selectRows({row});
}

void CommonTableUI::selectRows(const std::vector<CommonTableRow*>& list)
{
    // Rows not in `cells` are dropped from the list before the selection is replaced.
    replaceSelection(selectedRows, list, [this](CommonTableRow* row) { return cells.count(row) != 0; });
}

void CommonTableUI::getSelectedRows(std::set<CommonTableRow*>& out) const
{
    out = selectedRows;
}

void CommonTableUI::OnSelectAll()
{
    selectRows(std::vector<CommonTableRow*>(rows.begin(), rows.end()));
}

void CommonTableUI::OnSelectionChanged(const std::vector<CControlUI*>& hits)
{
    // Proxies of buttons inside the cells are not rows.
    selectRows(itemsHit<CommonTableRow>(hits, [this](ButtonBaseUI* owner) -> CommonTableRow* {
        // The hit's owner pointer is taken as a row only if that exact address is a key of
        // `cells`.
        auto* row = reinterpret_cast<CommonTableRow*>(reinterpret_cast<UINT_PTR>(owner));
        return cells.count(row) ? row : nullptr;
    }));
}

void CommonTableUI::onHeaderColumnWidthChanged(void* context, unsigned index, int width)
{
    auto* table = static_cast<CommonTableUI*>(context);
    const int total = table->header->totalWidth();
    // A row with no cell in the changed column is skipped entirely, its own width included.
    for (auto& entry : table->cells) {
        if (entry.second.size() <= index)
            continue;
        entry.first->SetFixedWidth(total);
        entry.second[index]->SetFixedWidth(width);
    }
}
