// CommonTreeUI: the lazily filled tree of the device pane, the save window
// and the backup destination picker. A flat list of rows in display order
// plus, per row, its depth, children and parent; expanding and collapsing
// only shows and hides rows. Children are loaded by the owner when a row is
// expanded (the row shows a spinner until onChildrenLoaded).
//
// A row is kept small: its parts sit directly in one horizontal layout
// (centred by padding, the depth an inset), the expand arrow is a single
// control drawing its picture, and the spinner is made only when a row
// first waits for its children.
#pragma once

#include "ui/base/ButtonBaseUI.h"

#include <list>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

class CAniButtonUI;
class CListUI;
class CommonProfileIcon;
class CommonTreeItem;
class CommonTreeUI;

// The expand arrow of a row: the open or closed picture fitted into its box
// and centred (every row of a DPI shares the two descriptions). A click asks
// the row to expand or collapse.
class CommonTreeExpander : public ButtonBaseUI {
public:
    explicit CommonTreeExpander(CommonTreeItem* row, int box);

    bool checked = false;
    // Sets the state and the picture together.
    void setChecked(bool checked);
    void OnClick() override;

private:
    CommonTreeItem* m_row = nullptr;
    int m_box = 0;
};

class CommonTreeItem : public ButtonBaseUI {
public:
    CommonTreeItem();
    ~CommonTreeItem() override;

    // The arrow of a row that can have children (null for the others and
    // before the row joins its tree).
    CommonTreeExpander* expander = nullptr;
    CommonProfileIcon* icon = nullptr;
    bool maskedIcon = false;
    CLabelUI* label = nullptr;
    CommonTreeUI* tree = nullptr;
    void (*onClick)(CommonTreeItem* item) = nullptr;
    void (*onDoubleClick)(CommonTreeItem* item) = nullptr;
    void (*onExpandChanged)(CommonTreeItem* item, bool expanded) = nullptr;
    void (*onHover)(CommonTreeItem* item, bool inside) = nullptr;

    // Builds the row once for its tree and depth.
    void attach(CommonTreeUI* tree, int depth, bool noExpander);
    void setExpanded(bool expand);
    // The owner added the children of an expanded row (or found none).
    void onChildrenLoaded();
    bool isExpanded() const;
    bool hasExpander() const { return m_expanderCell != nullptr; }
    void setIcon(const std::wstring& path, bool masked);
    void setToolTip(const std::wstring& text);
    // A folder's row: its name (the row's tip too) beside an unmasked
    // picture.
    void showEntry(const std::wstring& name, const std::wstring& picture);
    void getText(std::wstring& text) const;

    // The expander cell shows nothing (no children).
    void showPlaceholder();
    // Shows the arrow, hides the spinner.
    void showBox();
    // What the expander cell shows: exactly one of the three for a row with
    // an expander, none for the others.
    bool showsSpinner() const;
    bool showsExpander() const;
    bool showsPlaceholder() const;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void PaintSelected() override;
    void OnSelected() override;
    void OnClick() override;
    void OnDoubleClick() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnRightClick() override;

    // Sizes by DPI index.
    static int constructionHeight(int dpiIndex);
    static int rootHeight(int dpiIndex);
    static int childHeight(int dpiIndex);
    // The DPI index of the rows (stored by the first row built).
    static int rowDpiIndex();

private:
    void setMask(const wchar_t* image);
    // Shows or hides the spinner, making it on first show.
    void setSpinning(bool spinning);

    CContainerUI* m_expanderCell = nullptr;
    CAniButtonUI* m_spinner = nullptr;
    bool m_built = false;
};

struct TreeNode {
    int depth = 0;
    std::list<CommonTreeItem*> children;
    CommonTreeItem* parent = nullptr;
};

class CommonTreeUI : public ButtonBaseUI {
public:
    CommonTreeUI();
    ~CommonTreeUI() override;

    CListUI* body = nullptr;
    std::unordered_map<CommonTreeItem*, TreeNode> items;
    CommonTreeItem* currentItem = nullptr;

    virtual void OnItemClick(CommonTreeItem* item) {}
    virtual void OnItemDoubleClick(CommonTreeItem* item) {}
    // The row was just expanded: load its children when it has none.
    virtual void OnItemExpand(CommonTreeItem* item) {}
    virtual void OnItemCollapse(CommonTreeItem* item) {}
    virtual void OnItemMouseEnter(CommonTreeItem* item) {}
    virtual void OnItemMouseLeave(CommonTreeItem* item) {}

    void addRoot(CommonTreeItem* item);
    // Adds item as the expanded "我的设备" root of a tree of the user's
    // devices (the owner keeps it first: its hooks see it while it opens).
    void addMyDevicesRoot(CommonTreeItem* item);
    // Appends item as parent's last child, below parent's whole subtree.
    void addChild(CommonTreeItem* parent, CommonTreeItem* item, bool noExpander);
    bool hasChildren(CommonTreeItem* item) const;
    // Destroys every row below item; removed gets their (dangling) pointers
    // as keys for the owner's maps.
    void removeDescendants(std::list<CommonTreeItem*>& removed, CommonTreeItem* item);
    void removeItem(CommonTreeItem* item);
    // A failed or empty load: the row collapses.
    void collapseIfEmpty(CommonTreeItem* item);
    void setCurrentItem(CommonTreeItem* item);
    // The rows below an item shown or hidden (an unknown item shows its
    // placeholder instead).
    void showSubtree(CommonTreeItem* item);
    void hideSubtree(CommonTreeItem* item);
    void setSubtreeVisible(CommonTreeItem* item, bool visible);
    void setRowsVisible(const std::list<CommonTreeItem*>& children, bool visible);

private:
    void wire(CommonTreeItem* item);
    void forget(CommonTreeItem* item);
    int rowIndex(CControlUI* row) const;
};
