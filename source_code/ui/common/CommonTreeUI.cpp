/*
 * A lazily filled tree kept as one flat list of rows in display order, plus a `TreeNode` per row
 * giving its depth, parent and children. Rows are built for their depth by `attach` and laid out
 * by DPI index. Their click, hover and expand events are routed through function pointers set in
 * `wire` to the tree's virtual hooks. Expanding or collapsing a row only changes the visibility of
 * the rows below it. Each row's expander cell shows one of three states, arrow, spinner or
 * nothing, driven by `setExpanded`, `onChildrenLoaded`, `showBox` and `showPlaceholder`. Removal
 * walks the node records breadth first and takes the collected rows out of the list in one call.
 */
#include "ui/common/CommonTreeUI.h"

#include "platform/ui/UIList.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonImage.h"

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace {

// Per-DPI sizes, read through `dpiValueAt` with the index from `rowDpiIndex`.
const int kConstructionHeight[9] = {52, 56, 58, 60, 62, 64, 66, 68, 72};
const int kRootHeight[9] = {52, 65, 78, 91, 104, 117, 130, 143, 156};
const int kChildHeight[9] = {42, 53, 63, 73, 83, 93, 103, 113, 123};
const int kExpanderCell[9] = {12, 14, 16, 18, 20, 22, 24, 26, 30};
const int kIconCell[9] = {25, 30, 33, 36, 39, 44, 46, 52, 66};
const int kIconPicture[9] = {25, 30, 32, 36, 36, 40, 44, 48, 60};
const int kLabelHeight[9] = {21, 24, 27, 30, 33, 36, 39, 42, 48};

// Zero until the first row is constructed; each row constructor then overwrites it with the
// current scale index.
int g_rowDpiIndex = 0;

constexpr DWORD kTreeHoverColor = 0xFFF5E6D7;
constexpr DWORD kTreeSelectedColor = 0xFFF7DFC6;

// Top padding that centres a part of the given height in the row, as
// equal flexible space above and below it would.
int centredTop(int rowHeight, int partHeight) { return std::max(0, rowHeight - partHeight) / 2; }

// The arrow pictures of one box size, fitted and centred as a picture box
// shows them; made once per size and state.
const CDuiString& expanderPicture(int box, bool open)
{
    // Keyed by box size and open state, so each pair is built once and shared by all rows of that
    // size.
    static std::map<std::pair<int, bool>, CDuiString> made;
    // When the pair is already cached, `try_emplace` leaves it untouched and `fresh` is false.
    auto [it, fresh] = made.try_emplace({box, open});
    if (!fresh)
        return it->second;
    const std::wstring path = open ? L"png/open_2.png" : L"png/close_6.png";
    const SIZE fitted = fitPictureSize(measureImage(path), box, box);
    const long w = fitted.cx, h = fitted.cy;
    it->second = imageDesc(path);
    if (w > 0 && h > 0) {
        // The fitted picture is centred in the box: a box of 12 with a picture fitted to 10×6
        // gives left 1, top 3 and dest '1,3,11,9'. A size of zero in either direction leaves the
        // description without a dest.
        const long left = std::max(0L, box - w) / 2, top = std::max(0L, box - h) / 2;
        it->second += L" dest='" + std::to_wstring(left) + L"," + std::to_wstring(top) + L"," +
                      std::to_wstring(left + w) + L"," + std::to_wstring(top + h) + L"'";
    }
    return it->second;
}

}  // namespace

CommonTreeExpander::CommonTreeExpander(CommonTreeItem* row, int box) : m_row(row), m_box(box)
{
    // A new arrow starts closed, with its closed picture already set.
    setChecked(false);
}

void CommonTreeExpander::setChecked(bool c)
{
    checked = c;
    SetBkImage(expanderPicture(m_box, c).c_str());
}

void CommonTreeExpander::OnClick()
{
    // The click does not change `checked` itself; the row's `setExpanded` does, and only when the
    // row belongs to a tree.
    m_row->setExpanded(!checked);
}

int CommonTreeItem::constructionHeight(int i) { return dpiValueAt(kConstructionHeight, i); }
int CommonTreeItem::rootHeight(int i) { return dpiValueAt(kRootHeight, i); }
int CommonTreeItem::childHeight(int i) { return dpiValueAt(kChildHeight, i); }
// Falls back to the live scale index when no row has been constructed yet.
int CommonTreeItem::rowDpiIndex() { return g_rowDpiIndex ? g_rowDpiIndex : getDpiScaleIndex(); }

CommonTreeItem::CommonTreeItem()
{
    // Every constructed row resets the shared index, so later sizing uses the scale that was
    // current at the latest construction.
    g_rowDpiIndex = getDpiScaleIndex();
    // Unlike the tree container, a row cannot be unselected by clicking it again.
    canUnselect = false;
    SetInset(MakeRect(21, 0, 21, 0));
    SetFixedHeight(constructionHeight(g_rowDpiIndex));

    icon = new CommonProfileIcon();
    label = new CLabelUI();
    styleLabel(label, 2, 0xFF1F1C1B, "left");
}

CommonTreeItem::~CommonTreeItem()
{
    if (!m_built) {
        // Parts never placed in the row belong to no container yet.
        delete icon;
        delete label;
    }
}

void CommonTreeItem::attach(CommonTreeUI* owner, int depth, bool noExpander)
{
    // Building happens once; a row already in a tree, or already built, keeps its parts and depth.
    if (tree || m_built)
        return;
    tree = owner;
    m_built = true;
    const int index = rowDpiIndex();
    const int height = GetFixedHeight();

    // The parts in one row, the depth as its inset (the gap after it kept).
    auto* row = new CHorizontalLayoutUI();
    row->SetChildPadding(6);
    // A depth of 2 gives a left inset of 26.
    if (depth > 0)
        row->SetInset(MakeRect(depth * 10 + 6, 0, 0, 0));
    Add(row);
    if (!noExpander) {
        const int e = dpiValueAt(kExpanderCell, index);
        m_expanderCell = new CContainerUI();
        m_expanderCell->SetFixedWidth(e);
        m_expanderCell->SetMinWidth(e);
        m_expanderCell->SetFixedHeight(e);
        // The top padding centres the part vertically, because the layout has no flexible space:
        // in a 52-high row a 12 box gets 20.
        m_expanderCell->SetPadding(MakeRect(0, centredTop(height, e), 0, 0));
        row->Add(m_expanderCell);
        expander = new CommonTreeExpander(this, e);
        m_expanderCell->Add(expander);
    }
    const int cell = dpiValueAt(kIconCell, index);
    icon->SetFixedWidth(cell);
    icon->SetMinWidth(cell);
    icon->SetFixedHeight(cell);
    icon->SetPadding(MakeRect(0, centredTop(height, cell), 0, 0));
    row->Add(icon);
    const int labelHeight = dpiValueAt(kLabelHeight, index);
    label->SetFixedHeight(labelHeight);
    label->SetPadding(MakeRect(0, centredTop(height, labelHeight), 0, 0));
    row->Add(label);
    // Deeper rows need more minimum width, for example 220 at depth 2.
    SetMinWidth(200 + depth * 10);
}

bool CommonTreeItem::isExpanded() const
{
    // The cell and the arrow are created together in `attach`, so the cell check also guards the
    // arrow pointer.
    return m_expanderCell && expander->checked;
}

bool CommonTreeItem::showsSpinner() const
{
    return m_spinner && m_spinner->IsVisible();
}

bool CommonTreeItem::showsExpander() const
{
    return expander && expander->IsVisible();
}

bool CommonTreeItem::showsPlaceholder() const
{
    // True only when the row has an expander cell and neither the spinner nor the arrow is
    // visible.
    return m_expanderCell && !showsSpinner() && !showsExpander();
}

void CommonTreeItem::setSpinning(bool spinning)
{
    // The spinner is created only on the first request to show it; a request to hide a spinner
    // that does not exist does nothing. Callers check for the expander cell first, because the
    // spinner is placed in it.
    if (!m_spinner) {
        if (!spinning)
            return;
        m_spinner = createLoadingAnimation(L"gif/gif_4.png");
        m_expanderCell->Add(m_spinner);
    }
    m_spinner->SetVisible(spinning);
}

void CommonTreeItem::showPlaceholder()
{
    if (!m_expanderCell)
        return;
    setSpinning(false);
    // Hiding the arrow leaves `checked` as it was.
    expander->SetVisible(false);
}

void CommonTreeItem::showBox()
{
    if (!m_expanderCell)
        return;
    setSpinning(false);
    expander->SetVisible(true);
}

void CommonTreeItem::setExpanded(bool expand)
{
    if (!m_expanderCell || !tree)
        return;
    const bool expanded = isExpanded();
    // Only real state changes act, so asking to expand an expanded row, or to collapse a collapsed
    // one, does nothing and fires no hook.
    if (!expanded && expand) {
        expander->setChecked(true);
        // Known children show at once; otherwise the row waits for them.
        const bool known = tree->hasChildren(this);
        expander->SetVisible(known);
        setSpinning(!known);
        tree->showSubtree(this);
        if (onExpandChanged)
            onExpandChanged(this, true);
    } else if (expanded && !expand) {
        // Collapsing always ends with the closed arrow shown, even if the row was still waiting
        // with its spinner.
        setSpinning(false);
        expander->SetVisible(true);
        expander->setChecked(false);
        tree->hideSubtree(this);
        if (onExpandChanged)
            onExpandChanged(this, false);
    }
}

void CommonTreeItem::onChildrenLoaded()
{
    if (!m_expanderCell)
        return;
    setSpinning(false);
    // With children the arrow reappears and stays open. With none the row returns to closed and
    // shows nothing, but no subtree is hidden and no collapse hook fires.
    if (tree && tree->hasChildren(this)) {
        expander->SetVisible(true);
    } else {
        expander->setChecked(false);
        expander->SetVisible(false);
    }
}

void CommonTreeItem::setIcon(const std::wstring& path, bool masked)
{
    icon->setImage(path, dpiValueAt(kIconPicture, rowDpiIndex()));
    maskedIcon = masked;
    // Repainting in the normal state applies the mask for the new picture straight away.
    PaintNormal();
}

// Parts without a tip of their own show the row's (the nearest one up from
// the part under the mouse).
void CommonTreeItem::setToolTip(const std::wstring& text)
{
    for (CControlUI* c : {static_cast<CControlUI*>(this), static_cast<CControlUI*>(icon),
                          static_cast<CControlUI*>(label)})
        c->SetToolTip(text.c_str());
}

void CommonTreeItem::showEntry(const std::wstring& name, const std::wstring& picture)
{
    label->SetText(name.c_str());
    setToolTip(name);
    setIcon(picture, false);
}

void CommonTreeItem::getText(std::wstring& text) const
{
    text = label->GetText();
}

void CommonTreeItem::setMask(const wchar_t* image)
{
    // Only icons set as masked get a mask; the others keep their picture as it was set.
    if (maskedIcon)
        icon->setImageWithMask(image);
}

void CommonTreeItem::PaintNormal()
{
    SetBkColor(0);
    setMask(L"png/tree_mask_10.png");
}

void CommonTreeItem::PaintHover()
{
    SetBkColor(kTreeHoverColor);
    setMask(L"png/tree_mask_8.png");
}

void CommonTreeItem::PaintPressed()
{
    SetBkColor(kTreeSelectedColor);
    setMask(L"png/tree_mask_9.png");
}

void CommonTreeItem::PaintSelected()
{
    SetBkColor(kTreeSelectedColor);
    setMask(L"png/tree_mask_9.png");
}

void CommonTreeItem::OnSelected()
{
    if (tree)
        tree->setCurrentItem(this);
}

void CommonTreeItem::OnClick()
{
    if (onClick)
        onClick(this);
}

void CommonTreeItem::OnDoubleClick()
{
    if (!m_expanderCell)
        return;
    setExpanded(!isExpanded());
    if (onDoubleClick)
        onDoubleClick(this);
}

void CommonTreeItem::OnMouseEnter()
{
    if (onHover)
        onHover(this, true);
}

void CommonTreeItem::OnMouseLeave()
{
    if (onHover)
        onHover(this, false);
}

void CommonTreeItem::OnRightClick()
{
    if (!tree)
        return;
    // An unselected row is selected first, through the same path a click selection takes, so the
    // tree's current item is this row when its right-click handler runs.
    if (!selected) {
        selected = true;
        PaintSelected();
        OnSelected();
    }
    tree->OnRightClick();
}

CommonTreeUI::CommonTreeUI()
{
    // The tree container itself allows unselecting, while its rows do not.
    canUnselect = true;
    body = new CListUI();
    Add(body);
    body->GetHeader()->SetVisible(false);
    body->EnableScrollBar(true, true);
    skinScrollBars(body);
}

CommonTreeUI::~CommonTreeUI() = default;

void CommonTreeUI::wire(CommonTreeItem* item)
{
    // Captureless lambdas convert to the plain function pointers of the row; each one finds its
    // tree again through `i->tree`.
    item->onClick = [](CommonTreeItem* i) { i->tree->OnItemClick(i); };
    item->onDoubleClick = [](CommonTreeItem* i) { i->tree->OnItemDoubleClick(i); };
    item->onExpandChanged = [](CommonTreeItem* i, bool expanded) {
        if (expanded)
            i->tree->OnItemExpand(i);
        else
            i->tree->OnItemCollapse(i);
    };
    item->onHover = [](CommonTreeItem* i, bool inside) {
        if (inside)
            i->tree->OnItemMouseEnter(i);
        else
            i->tree->OnItemMouseLeave(i);
    };
}

void CommonTreeUI::addRoot(CommonTreeItem* item)
{
    if (!item || items.count(item))
        return;
    item->SetFixedHeight(CommonTreeItem::rootHeight(CommonTreeItem::rowDpiIndex()));
    // A row that is not attached yet is built at depth 0 with an arrow; a row already attached
    // keeps the parts it has.
    if (!item->tree)
        item->attach(this, 0, false);
    wire(item);
    body->Add(item);
    // Roots have depth 0 and no parent, which is what stops `removeItem` from looking for a parent
    // record.
    items[item] = TreeNode{0, {}, nullptr};
}

void CommonTreeUI::addMyDevicesRoot(CommonTreeItem* item)
{
    addRoot(item);
    item->label->SetText(L"我的设备");
    item->setToolTip(L"我的设备");
    item->setIcon(L"png/nas_2.png", false);
    // Since a new root has no children, expanding it hides the arrow, starts the spinner and calls
    // `OnItemExpand`, which is where the owner is expected to load them.
    item->setExpanded(true);
}

// The place of a row in the list, without a search (rows know their place),
// wherever the subtree being filled lies.
int CommonTreeUI::rowIndex(CControlUI* row) const
{
    return body->GetList()->GetChildIndex(row);
}

void CommonTreeUI::addChild(CommonTreeItem* parent, CommonTreeItem* item, bool noExpander)
{
    if (!item)
        return;
    const auto parentAt = items.find(parent);
    if (parentAt == items.end() || items.count(item))
        return;
    TreeNode& parentNode = parentAt->second;
    const int depth = parentNode.depth + 1;
    item->SetFixedHeight(CommonTreeItem::childHeight(CommonTreeItem::rowDpiIndex()));
    item->attach(this, depth, noExpander);
    wire(item);
    // Below the parent's whole subtree, so a row never lands between a
    // child and that child's own children (pages of children may arrive
    // after earlier children were expanded).
    CommonTreeItem* last = parent;
    // Follows the last child down to a leaf. With parent P whose children are A and B, and B
    // having child C, `last` becomes C and the new row goes just after C.
    for (const TreeNode* node = &parentNode; !node->children.empty(); node = &items.at(last))
        last = node->children.back();
    body->AddAt(item, rowIndex(last) + 1);
    // Visible only under an expanded parent that is itself shown.
    item->SetVisible(parent->isExpanded() && parent->IsVisible());
    parentNode.children.push_back(item);
    // Every child has a record, which is why the walk above can use `at` without checking.
    items.emplace(item, TreeNode{depth, {}, parent});
}

bool CommonTreeUI::hasChildren(CommonTreeItem* item) const
{
    auto it = items.find(item);
    return it != items.end() && !it->second.children.empty();
}

void CommonTreeUI::forget(CommonTreeItem* item)
{
    if (currentItem == item)
        currentItem = nullptr;
    items.erase(item);
    body->Remove(item);
}

void CommonTreeUI::removeDescendants(std::list<CommonTreeItem*>& removed, CommonTreeItem* item)
{
    auto start = items.find(item);
    if (start == items.end())
        return;
    // Breadth-first over the records; each visited record's child list is cleared while its
    // children are queued.
    std::deque<CommonTreeItem*> queue{item};
    std::vector<CControlUI*> rows;
    while (!queue.empty()) {
        CommonTreeItem* row = queue.front();
        queue.pop_front();
        auto it = items.find(row);
        if (it != items.end()) {
            for (CommonTreeItem* child : it->second.children)
                queue.push_back(child);
            it->second.children.clear();
        }
        // The starting row stays in `items` with an empty child list; only rows below it are
        // erased, collected and reported.
        if (row != item) {
            if (currentItem == row)
                currentItem = nullptr;
            items.erase(row);
            rows.push_back(row);
            removed.push_back(row);
        }
    }
    // All in one pass over the list: a row at a time, each removal moved
    // every row after it.
    body->RemoveEach(rows);
    // With no children left, the row's expander cell shows nothing.
    item->showPlaceholder();
}

void CommonTreeUI::removeItem(CommonTreeItem* item)
{
    auto it = items.find(item);
    if (it == items.end())
        return;
    // The item is unlinked from its parent's child list first, so the parent no longer reaches the
    // pointer that `forget` will drop.
    if (CommonTreeItem* parent = it->second.parent) {
        auto p = items.find(parent);
        if (p != items.end())
            p->second.children.remove(item);
    }
    std::list<CommonTreeItem*> removed;
    removeDescendants(removed, item);
    forget(item);
}

void CommonTreeUI::collapseIfEmpty(CommonTreeItem* item)
{
    if (!item || hasChildren(item) || !items.count(item))
        return;
    // The arrow is shown before collapsing, so a row that was left spinning ends closed with a
    // visible arrow. A row that was not expanded just gets the arrow back, and no hook fires.
    item->showBox();
    item->setExpanded(false);
}

void CommonTreeUI::setCurrentItem(CommonTreeItem* item)
{
    CommonTreeItem* previous = currentItem;
    // The previous row is unselected only if it is still in the tree and is a different row;
    // reselecting the current row keeps its selected state.
    if (previous && previous != item && items.count(previous)) previous->unselect();
    currentItem = item;
    if (item)
        item->PaintSelected();
}

void CommonTreeUI::showSubtree(CommonTreeItem* item) { setSubtreeVisible(item, true); }

void CommonTreeUI::hideSubtree(CommonTreeItem* item) { setSubtreeVisible(item, false); }

void CommonTreeUI::setSubtreeVisible(CommonTreeItem* item, bool visible)
{
    auto it = items.find(item);
    // A row the tree does not know has nothing to show or hide, so only its expander cell is
    // cleared.
    if (it == items.end()) {
        item->showPlaceholder();
        return;
    }
    setRowsVisible(it->second.children, visible);
}

void CommonTreeUI::setRowsVisible(const std::list<CommonTreeItem*>& children, bool visible)
{
    std::deque<const std::list<CommonTreeItem*>*> queue{&children};
    while (!queue.empty()) {
        const std::list<CommonTreeItem*>* level = queue.front();
        queue.pop_front();
        for (CommonTreeItem* row : *level) {
            row->SetVisible(visible);
            // When showing, the walk does not go below collapsed rows, so their subtrees stay
            // hidden. When hiding, every level below is hidden.
            if (visible && !row->isExpanded())
                continue;
            auto it = items.find(row);
            if (it != items.end())
                queue.push_back(&it->second.children);
        }
    }
}
