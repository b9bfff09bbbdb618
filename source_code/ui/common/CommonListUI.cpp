/*
 * Builds the tile list on CommonContainer's mouse selection. Each tile holds an inset hit area
 * tagged with the tile, and the container's hit tests return that area's proxy. OnSelectionChanged
 * maps the proxies back to tiles. items answers membership, itemOrder keeps the order of adding
 * for select-all, and selectedItems holds the selection that replaceSelection redraws.
 */
#include "ui/common/CommonListUI.h"

#include "ui/base/LayoutHelpers.h"

#include <algorithm>

namespace {
constexpr DWORD kHoverColor = 0xFFF5E6D7;
constexpr DWORD kSelectedColor = 0xFFF7DFC6;
}  // namespace

CommonListItem::CommonListItem()
{
    auto* inset = new CContainerUI();
    inset->SetInset(MakeRect(8, 8, 8, 8));
    Add(inset);
    hitArea = new ButtonBaseUI();
    hitArea->canUnselect = true;
    hitArea->addHitProxy();
    // The tag lets OnSelectionChanged find the tile from its hit area.
    hitArea->SetTag(reinterpret_cast<UINT_PTR>(this));
    inset->Add(hitArea);
    content = new CContainerUI();
    inset->Add(content);
}

void CommonListItem::PaintNormal() { content->SetBkColor(0); }
void CommonListItem::PaintHover() { content->SetBkColor(kHoverColor); }
void CommonListItem::PaintPressed() { content->SetBkColor(kSelectedColor); }
void CommonListItem::PaintSelected() { content->SetBkColor(kSelectedColor); }

void CommonListItem::OnClick()
{
    // A plain click replaces the whole selection with this tile alone; a tile that was never added
    // has no list and ignores clicks.
    if (list)
        list->selectItems({this});
}

void CommonListItem::OnDoubleClick()
{
    if (list && list->onItemDoubleClick)
        list->onItemDoubleClick(list, this);
}

CommonListUI::CommonListUI()
{
    selectionEnabled = true;
    tileLayout = new CTileLayoutUI();
    Add(tileLayout);
    tileLayout->EnableScrollBar(true, false);
    skinScrollBars(tileLayout);
}

CommonListUI::~CommonListUI() = default;

void CommonListUI::setItemSize(int width, int height)
{
    // Each cell is the content size plus the margin: 100 x 80 with the default 8-pixel margins
    // becomes 116 x 96. Tiles added before the call keep their old fixed size.
    tileLayout->SetItemSize(MakeSize(width + itemMargin.left + itemMargin.right,
                                     height + itemMargin.top + itemMargin.bottom));
}

void CommonListUI::addItem(CommonListItem* item)
{
    // Null and duplicate adds are ignored; a new tile takes the layout's current item size.
    if (!item || items.count(item))
        return;
    SIZE size = tileLayout->GetItemSize();
    item->SetFixedWidth(size.cx);
    item->SetFixedHeight(size.cy);
    tileLayout->Add(item);
    item->list = this;
    items.insert(item);
    itemOrder.push_back(item);
}

void CommonListUI::removeItem(CommonListItem* item)
{
    // A tile that is not in this list is left alone.
    auto it = std::find(itemOrder.begin(), itemOrder.end(), item);
    if (it == itemOrder.end())
        return;
    itemOrder.erase(it);
    items.erase(item);
    selectedItems.erase(item);
    tileLayout->Remove(item);
}

void CommonListUI::clear()
{
    tileLayout->RemoveAll();
    items.clear();
    itemOrder.clear();
    selectedItems.clear();
}

void CommonListUI::selectItem(CControlUI* control)
{
    for (CommonListItem* known : itemOrder) {
        if (static_cast<CControlUI*>(known) == control) {
            selectItems({known});
            return;
        }
    }
}

void CommonListUI::selectItems(const std::vector<CommonListItem*>& list)
{
    // Items that are not members of this list are filtered out, so they are neither drawn selected
    // nor kept.
    replaceSelection(selectedItems, list, [this](CommonListItem* item) { return items.count(item) != 0; });
}

void CommonListUI::getSelectedItems(std::set<CommonListItem*>& out) const
{
    out = selectedItems;
}

void CommonListUI::OnSelectAll()
{
    // Selects every tile, passed in the order they were added.
    selectItems(std::vector<CommonListItem*>(itemOrder.begin(), itemOrder.end()));
}

void CommonListUI::OnSelectionChanged(const std::vector<CControlUI*>& hits)
{
    // Only the proxies of this list's hit areas stand for tiles; other
    // proxies (buttons inside a tile's content) are passed over.
    selectItems(itemsHit<CommonListItem>(hits, [this](ButtonBaseUI* area) -> CommonListItem* {
        // items.count is checked before the tile is read through, so a tag that is not one of this
        // list's tiles is never dereferenced; the tile must also own this very area.
        auto* tile = reinterpret_cast<CommonListItem*>(area->GetTag());
        return items.count(tile) && tile->hitArea == area ? tile : nullptr;
    }));
}
