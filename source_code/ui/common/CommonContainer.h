// CommonContainer: mouse selection for the lists of selectable things (tile
// list, table, pager). A click selects what is under the pointer, Ctrl+click
// toggles, a press on free space and a drag draws a rubber band that
// selects what it touches, a right press keeps a multi-selection that holds
// the item under the pointer, and a drag that starts on a selected item runs
// a drag-out. It works on the hit proxies of the selectable widgets and
// hands the found proxies to OnSelectionChanged, which subclasses map to
// their own items.
//
// A drag-out offers the name dragOutName gives; onDragFinished gets the
// folder a drop target named for the dragged items (a file manager's folder
// under the drop) and answers whether it took them. That may come after
// the drag's loop ended; a cancelled drag, or one dropped where no folder
// is named, never calls it.
#pragma once

#include "ui/base/ButtonBaseUI.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

class CommonContainer : public ButtonBaseUI {
public:
    CommonContainer();
    ~CommonContainer() override;

    // While false every event is ignored and goes nowhere (not even to the
    // library); lists and tables turn it on.
    bool selectionEnabled = false;
    void (*onSelectionChanged)(CommonContainer* container, void* context) = nullptr;
    void* onSelectionChangedContext = nullptr;
    bool hasSelection = false;
    bool clickWithoutMove = true;
    int pressX = 0;
    int pressY = 0;
    bool rubberBandArmed = false;
    bool dragArmed = false;
    CControlUI* rubberBand = nullptr;
    std::vector<CControlUI*> selection;
    std::wstring (*dragOutName)(CommonContainer* container) = nullptr;
    bool (*onDragFinished)(CommonContainer* container, const std::wstring& folder) = nullptr;
    std::vector<CControlUI*> ctrlSelection;

    // Hooks.
    virtual void OnSelectAll() {}
    virtual void OnSelectionChanged(const std::vector<CControlUI*>& hits) {}

    // Selects every proxy inside the desktop-sized rectangle from the window
    // origin (after OnSelectAll); no selection hook or callback runs.
    void selectAll();
    // The proxies in the rectangle from the press point to (x, y); moves the
    // band there (shown when showBand and the rectangle is not empty).
    void hitTest(std::vector<CControlUI*>& hits, int x, int y, bool showBand);

    void DoEvent(TEventUI& event) override;

protected:
    // Makes the items of `chosen` that `isMine` accepts the selection held
    // in `selected`: an item that leaves it is drawn normal (hovered when
    // the pointer is on it) and told, an item new to it drawn selected and
    // told.
    template <class Item, class IsMine>
    static void replaceSelection(std::set<Item*>& selected, const std::vector<Item*>& chosen, IsMine isMine)
    {
        for (Item* item : selected) item->unselect();
        selected.clear();
        for (Item* item : chosen) {
            if (!isMine(item))
                continue;
            item->select();
            selected.insert(item);
        }
    }

    // The items the hit proxies stand for, each once, in the order of the
    // hits: itemOf maps the widget of a proxy to its item, or to null where
    // it stands for none of this container's (a button inside an item).
    template <class Item, class ItemOf>
    static std::vector<Item*> itemsHit(const std::vector<CControlUI*>& hits, ItemOf itemOf)
    {
        std::vector<Item*> found;
        for (CControlUI* proxy : hits) {
            ButtonBaseUI* owner = ButtonBaseUI::fromHitProxy(proxy);
            Item* item = owner ? itemOf(owner) : nullptr;
            if (item && std::find(found.begin(), found.end(), item) == found.end()) found.push_back(item);
        }
        return found;
    }

private:
    static bool dropFolderNamed(const std::wstring& folder, void* self);
    void applySelection(const std::vector<CControlUI*>& hits);
    void dropBand();
};
