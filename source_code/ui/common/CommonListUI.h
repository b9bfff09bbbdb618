// CommonListUI: equal-sized tiles that wrap into rows and scroll vertically
// (tile views of the browse panes, the backup destination devices, the
// backup task cards). CommonListItem is one tile; owners fill its content.
#pragma once

#include "ui/common/CommonContainer.h"

#include <list>
#include <set>
#include <vector>

class CTileLayoutUI;
class CommonListUI;

class CommonListItem : public ButtonBaseUI {
public:
    CommonListItem();

    // The owner's controls go here; its background shows the tile's state.
    CContainerUI* content = nullptr;
    // The list holding the tile (null until addItem).
    CommonListUI* list = nullptr;
    // The area whose hit proxy stands for the tile (its tag is the tile).
    ButtonBaseUI* hitArea = nullptr;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void PaintSelected() override;
    void OnClick() override;
    void OnDoubleClick() override;
};

class CommonListUI : public CommonContainer {
public:
    CommonListUI();
    ~CommonListUI() override;

    CTileLayoutUI* tileLayout = nullptr;
    RECT itemMargin = MakeRect(8, 8, 8, 8);
    std::set<CommonListItem*> items;
    std::list<CommonListItem*> itemOrder;
    std::set<CommonListItem*> selectedItems;
    void (*onItemDoubleClick)(CommonListUI* list, CommonListItem* item) = nullptr;

    // Content size of the tiles added from now on (the margin is added).
    void setItemSize(int width, int height);
    void addItem(CommonListItem* item);
    // Destroys the tile and forgets it (also in the selection).
    void removeItem(CommonListItem* item);
    // Destroys every tile; no hooks run.
    void clear();
    // Selects the control alone when it is a tile of this list.
    void selectItem(CControlUI* control);
    void selectItems(const std::vector<CommonListItem*>& list);
    void getSelectedItems(std::set<CommonListItem*>& out) const;

    void OnSelectAll() override;
    void OnSelectionChanged(const std::vector<CControlUI*>& hits) override;
};
