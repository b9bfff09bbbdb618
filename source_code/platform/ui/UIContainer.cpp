/*
 * Owns a container's children, lays them out, scrolls, paints and hit-tests them. Each child keeps
 * its own index, which Renumber updates after every insert, move or removal. Those changes lower
 * m_iDirtyFrom, so that in a layout of changes SetPos can shift an unchanged container or place
 * only the appended children. Each layout runs LayoutChildren (which may resume through
 * ResumeFrom) and ProcessScrollBar, then records the children's tops and running bottoms with
 * RecordPlaces. ChildrenAcross binary-searches those records for painting and hit-testing.
 * Scrolling and moves change only the offsets m_szScrollPos and m_ptMoved, and children pick those
 * up through ChildOffset.
 */
#include "platform/ui/UIContainer.h"

#include "platform/ui/UIManager.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIScrollBar.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <unordered_set>

namespace {
constexpr int kDefaultScrollBarThickness = 10;

// ForEach callback that passes each control of a subtree to the manager's ReapObjects; pm is the
// manager handed through ForEach's data pointer.
void ReapOne(CControlUI* c, void* pm)
{
    static_cast<CPaintManagerUI*>(pm)->ReapObjects(c);
}
}  // namespace

CContainerUI::CContainerUI() = default;

// The children and both bars are deleted here at once, not through the manager's delayed cleanup.
CContainerUI::~CContainerUI()
{
    for (CControlUI* c : m_items) delete c;
    m_items.clear();
    delete m_pVerticalScrollBar;
    delete m_pHorizontalScrollBar;
}

void* CContainerUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"Container") == 0) return this;
    return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const
{
    // Any index outside [0, count), negative ones included, yields null.
    if (index < 0 || index >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const
{
    // The pointer is only compared: callers may ask about a control that
    // is gone.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == control) return static_cast<int>(i);
    return -1;
}

// A move from 1 to 4 among six children shifts children 2 to 4 down one slot. Renumbering and
// relayout from min(1, 4) = 1 cover every child whose slot changed.
bool CContainerUI::SetItemIndex(CControlUI* control, int index)
{
    int cur = CContainerUI::GetItemIndex(control);
    // Unlike AddAt, index must name an existing slot: the count does not change, so index == count
    // is refused.
    if (cur < 0 || index < 0 || index >= CContainerUI::GetCount()) return false;
    m_items.erase(m_items.begin() + cur);
    m_items.insert(m_items.begin() + index, control);
    Renumber(static_cast<size_t>(std::min(cur, index)));
    ForgetPlaces();
    ChildrenChangedFrom(std::min(cur, index));
    return true;
}

bool CContainerUI::Add(CControlUI* control)
{
    return CContainerUI::AddAt(control, static_cast<int>(m_items.size()));
}

bool CContainerUI::AddAt(CControlUI* control, int index)
{
    // Null and the container itself are refused; index may equal the count, which appends.
    if (!control || control == this) return false;
    if (index < 0 || index > static_cast<int>(m_items.size())) return false;
    // A control moving from another container leaves it first.
    if (CControlUI* old = control->GetParent()) {
        // A parent without the Container interface keeps the control in its own list; only a
        // container parent is asked to let go of it.
        auto* oldContainer = static_cast<CContainerUI*>(old->GetInterface(L"Container"));
        if (oldContainer) oldContainer->Remove(control, true);
    }
    // Appending leaves the places of the children before it as they are.
    if (index < static_cast<int>(m_items.size())) ForgetPlaces();
    m_items.insert(m_items.begin() + index, control);
    Renumber(static_cast<size_t>(index));
    // With a manager the control is initialised under it; without one, only its parent is set.
    if (m_pManager) m_pManager->InitControls(control, this);
    else control->SetManager(nullptr, this, false);
    ChildrenChangedFrom(index);
    return true;
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy)
{
    int index = CContainerUI::GetItemIndex(control);
    if (index < 0) return false;
    return CContainerUI::RemoveAt(index, doNotDestroy);
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy)
{
    CControlUI* control = CContainerUI::GetItemAt(index);
    if (!control) return false;
    CPaintManagerUI* pm = m_pManager;
    if (pm) {
        // Focus and hover handlers run while the subtree is intact; they
        // may change this container, so look the child up again.
        pm->ForgetInput(control);
        index = CContainerUI::GetItemIndex(control);
        if (index < 0) return false;
    }
    m_items.erase(m_items.begin() + index);
    Renumber(static_cast<size_t>(index));
    // With -1, GetChildIndex's quick check cannot match this control to a slot it no longer holds.
    control->m_iIndex = -1;
    ForgetPlaces();
    // The subtree is reaped while pm is still known, before SetManager detaches it from the
    // manager.
    if (pm) control->ForEach(&ReapOne, pm);
    control->SetManager(nullptr, nullptr, false);
    if (!doNotDestroy) {
        // Under a manager the deletion is handed to AddDelayedCleanup; a detached tree deletes the
        // child at once.
        if (pm) pm->AddDelayedCleanup(control);
        else delete control;
    }
    ChildrenChangedFrom(index);
    return true;
}

int CContainerUI::RemoveEach(const std::vector<CControlUI*>& controls)
{
    // Duplicates in controls collapse in the set, so each child is counted and destroyed once.
    const std::unordered_set<CControlUI*> going(controls.begin(), controls.end());
    CPaintManagerUI* pm = m_pManager;
    if (pm) {
        // Focus and hover handlers run while the subtrees are intact; they
        // may change this container, so the children are looked at again
        // after one did.
        std::unordered_set<CControlUI*> forgotten;
        for (size_t i = 0; i < m_items.size(); ++i) {
            CControlUI* c = m_items[i];
            // forgotten keeps a child from getting ForgetInput twice when the scan starts over.
            if (!going.count(c) || !forgotten.insert(c).second) continue;
            const size_t count = m_items.size();
            pm->ForgetInput(c);
            // If a handler changed the list, i becomes size_t(-1), and the loop's ++i wraps it to
            // 0, so the scan restarts from the first child.
            if (m_items.size() != count || m_items[i] != c) i = static_cast<size_t>(-1);
        }
    }
    std::vector<CControlUI*> removed;
    size_t first = m_items.size(), kept = 0;
    // A stable compaction. With A B C D and B, D going, the list becomes A C, removed is B D, and
    // first is 1, the lowest index that changed.
    for (size_t i = 0; i < m_items.size(); ++i) {
        CControlUI* c = m_items[i];
        if (!going.count(c)) {
            m_items[kept++] = c;
            continue;
        }
        if (removed.empty()) first = i;
        removed.push_back(c);
    }
    // None of the controls were children: nothing changed, and no layout is asked for.
    if (removed.empty()) return 0;
    m_items.resize(kept);
    Renumber(first);
    ForgetPlaces();
    // Unlike RemoveAt there is no doNotDestroy: every removed child is destroyed, now or through
    // delayed cleanup.
    for (CControlUI* c : removed) {
        c->m_iIndex = -1;
        if (pm) c->ForEach(&ReapOne, pm);
        c->SetManager(nullptr, nullptr, false);
        if (pm) pm->AddDelayedCleanup(c);
        else delete c;
    }
    ChildrenChangedFrom(static_cast<int>(first));
    return static_cast<int>(removed.size());
}

void CContainerUI::RemoveAll()
{
    while (!m_items.empty()) CContainerUI::RemoveAt(static_cast<int>(m_items.size()) - 1);
    m_szScrollPos = SIZE();
    NeedUpdate();
}

void CContainerUI::Renumber(size_t from)
{
    for (size_t i = from; i < m_items.size(); ++i) m_items[i]->m_iIndex = static_cast<int>(i);
}

void CContainerUI::ForgetLayout()
{
    m_iDirtyFrom = 0;
}

// The stored index is trusted only when that slot holds the same pointer; otherwise a linear
// search gives the answer or -1.
int CContainerUI::GetChildIndex(const CControlUI* child) const
{
    if (!child) return -1;
    const int index = child->m_iIndex;
    if (index >= 0 && static_cast<size_t>(index) < m_items.size() && m_items[static_cast<size_t>(index)] == child)
        return index;
    return CContainerUI::GetItemIndex(const_cast<CControlUI*>(child));
}

void CContainerUI::ChildChanged(CControlUI* child)
{
    // Scroll bars are placed by every layout of this container.
    if (child == m_pVerticalScrollBar || child == m_pHorizontalScrollBar) return;
    const int index = GetChildIndex(child);
    // A child that cannot be found counts as index 0, so the next changes-only layout places every
    // child. Unlike ChildrenChangedFrom, no parent update is asked for here.
    m_iDirtyFrom = std::min(m_iDirtyFrom, index < 0 ? 0 : index);
}

void CContainerUI::ChildrenChangedFrom(int index)
{
    m_iDirtyFrom = std::min(m_iDirtyFrom, index);
    NeedParentUpdate();
}

void CContainerUI::SetInset(RECT rc)
{
    m_rcInset = rc;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding)
{
    m_iChildPadding = padding;
    NeedUpdate();
}

void CContainerUI::EnableScrollBar(bool enableVertical, bool enableHorizontal)
{
    EnableOneScrollBar(m_pVerticalScrollBar, enableVertical, false, m_szScrollPos.cy);
    EnableOneScrollBar(m_pHorizontalScrollBar, enableHorizontal, true, m_szScrollPos.cx);
    NeedUpdate();
}

// bar is a reference to the member, so it is created or cleared in place. Nothing happens when
// enable already matches whether the bar exists. A dropped bar's scroll position goes back to 0.
void CContainerUI::EnableOneScrollBar(CScrollBarUI*& bar, bool enable, bool horizontal, long& position)
{
    if (enable && !bar) {
        bar = new CScrollBarUI();
        if (horizontal) bar->SetHorizontal(true);
        bar->SetOwner(this);
        if (horizontal)
            bar->SetFixedHeight(kDefaultScrollBarThickness);
        else
            bar->SetFixedWidth(kDefaultScrollBarThickness);
        bar->SetVisible(false);
        // Initialised only when a manager is attached.
        bar->SetManager(m_pManager, this, m_pManager != nullptr);
    } else if (!enable && bar) {
        // Reaped before the delete so the manager is done with it first.
        if (m_pManager) m_pManager->ReapObjects(bar);
        delete bar;
        bar = nullptr;
        position = 0;
    }
}

void CContainerUI::SetScrollPos(SIZE pos)
{
    // Clamped to [0, range]: with a range of 300, 350 becomes 300 and -20 becomes 0. A negative
    // range counts as 0.
    pos.cx = std::clamp<long>(pos.cx, 0, std::max<long>(0, m_szScrollRange.cx));
    pos.cy = std::clamp<long>(pos.cy, 0, std::max<long>(0, m_szScrollRange.cy));
    // An unchanged position returns here, without invalidating or touching the bars.
    if (pos.cx == m_szScrollPos.cx && pos.cy == m_szScrollPos.cy) return;
    m_szScrollPos = pos;
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetScrollPos(pos.cy);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetScrollPos(pos.cx);
    // No child is touched: each follows the new offset when it is next
    // painted, hit-tested or asked for its place. The focused control
    // follows at once, so an open edit field moves with its row.
    if (m_pManager)
        if (CControlUI* focus = m_pManager->GetFocus()) (void)focus->GetPos();
    Invalidate();
}

// Moves only this container's own rectangle, without invalidating, and adds the move to m_ptMoved;
// children are not touched.
void CContainerUI::ShiftPos(long dx, long dy)
{
    CControlUI::SetPos(MakeRect(m_rcItem.left + dx, m_rcItem.top + dy, m_rcItem.right + dx, m_rcItem.bottom + dy),
                       false);
    m_ptMoved.x += dx;
    m_ptMoved.y += dy;
}

POINT CContainerUI::ChildOffset(const CControlUI* child) const
{
    POINT p = m_ptMoved;
    // Floats and scroll bars follow moves only, while flow children also move against the scroll.
    // Moved by (0,10) and scrolled 30 down, a flow child is offset (0,-20) and a float (0,10).
    if (!child->IsFloat() && child != m_pVerticalScrollBar && child != m_pHorizontalScrollBar) {
        p.x -= m_szScrollPos.cx;
        p.y -= m_szScrollPos.cy;
    }
    return p;
}

void CContainerUI::ForgetPlaces()
{
    m_placed.clear();
    m_floats.clear();
    m_bPlacedSorted = false;
    m_bPlacesKnown = false;
}

void CContainerUI::RecordPlaces(int from)
{
    // Children appended after a layout join the places of that layout (in
    // its coordinates) unless those were given up.
    long d = 0;
    // With no places known, everything is recorded from the first child.
    if (!m_bPlacesKnown) from = 0;
    if (from > 0) {
        // Appended children cannot be ordered into an unsorted record, so queries keep scanning
        // every child.
        if (!m_bPlacedSorted) return;
        // Tops are stored in the coordinates of the offset in m_lPlacedOffsetY; d takes the
        // current positions back there.
        d = (m_ptMoved.y - m_szScrollPos.cy) - m_lPlacedOffsetY;
    } else {
        ForgetPlaces();
        m_bPlacesKnown = true;
        m_bPlacedSorted = true;
        m_lPlacedOffsetY = m_ptMoved.y - m_szScrollPos.cy;
    }
    // reach is a running maximum of bottoms and so never falls, which upper_bound needs. Bottoms
    // 50, 20, 30 give reaches 50, 50, 50.
    long reach = m_placed.empty() ? LONG_MIN : m_placed.back().reach;
    for (size_t i = static_cast<size_t>(from); i < m_items.size(); ++i) {
        CControlUI* c = m_items[i];
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            m_floats.push_back(static_cast<int>(i));
            continue;
        }
        const RECT& r = c->GetPos();
        const long top = r.top - d;
        if (!m_placed.empty() && top < m_placed.back().top) {
            // Not in reading order: every query looks at every child.
            ForgetPlaces();
            m_bPlacesKnown = true;
            return;
        }
        reach = std::max<long>(reach, r.bottom - d);
        m_placed.push_back(Placed{static_cast<int>(i), top, reach});
    }
}

void CContainerUI::ChildrenAcross(long y0, long y1, std::vector<CControlUI*>& out) const
{
    out.clear();
    if (!m_bPlacedSorted) {
        // Unsorted places return every child, hidden ones included; callers skip those themselves.
        out = m_items;
        return;
    }
    // Back to the coordinates of the last layout.
    const long d = (m_ptMoved.y - m_szScrollPos.cy) - m_lPlacedOffsetY;
    y0 -= d;
    y1 -= d;
    // This is the first place whose reach exceeds y0, since every child before it ends at or above
    // y0. With reaches 20, 40, 60 and y0 25, the search starts at the second child.
    auto it = std::upper_bound(m_placed.begin(), m_placed.end(), y0,
                               [](long y, const Placed& p) { return y < p.reach; });
    // Floats are merged in by index so stacking order holds, and every visible float is returned
    // whatever its y.
    auto f = m_floats.begin();
    for (; it != m_placed.end() && it->top < y1; ++it) {
        for (; f != m_floats.end() && *f < it->index; ++f) out.push_back(m_items[static_cast<size_t>(*f)]);
        out.push_back(m_items[static_cast<size_t>(it->index)]);
    }
    for (; f != m_floats.end(); ++f) out.push_back(m_items[static_cast<size_t>(*f)]);
}

// Each line is m_nScrollStep pixels; SetScrollPos clamps, so stepping at an end changes nothing.
void CContainerUI::LineUp() { SIZE p = m_szScrollPos; p.cy -= m_nScrollStep; SetScrollPos(p); }
void CContainerUI::LineDown() { SIZE p = m_szScrollPos; p.cy += m_nScrollStep; SetScrollPos(p); }
void CContainerUI::LineLeft() { SIZE p = m_szScrollPos; p.cx -= m_nScrollStep; SetScrollPos(p); }
void CContainerUI::LineRight() { SIZE p = m_szScrollPos; p.cx += m_nScrollStep; SetScrollPos(p); }

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    m_pManager = manager;
    if (parent != m_pParent) {
        m_pParent = parent;
        // The offset from the parent is recomputed only when the parent changes.
        m_ptPlaced = parent ? parent->ChildOffset(this) : POINT();
    }
    for (CControlUI* c : m_items) c->SetManager(manager, this, init);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(manager, this, init);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetManager(manager, this, init);
    // InitOnce runs after the children and bars have their manager.
    if (init && manager) InitOnce();
}

RECT CContainerUI::InnerRect() const
{
    RECT rc = m_rcItem;
    rc.left += m_rcInset.left;
    rc.top += m_rcInset.top;
    rc.right -= m_rcInset.right;
    rc.bottom -= m_rcInset.bottom;
    return rc;
}

RECT CContainerUI::GetClientRect() const
{
    RECT rc = InnerRect();
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
    // When the inset and bars leave no room, the rectangle becomes empty rather than inverted.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

// The float position is taken from the item's top-left, not the client rectangle, and the second
// argument is unused. Item left 100 and float left 5, right 25 give 105 to 125.
void CContainerUI::SetFloatPos(CControlUI* child, const RECT&)
{
    if (!child->HasFloatPos()) return;
    const RECT& f = child->GetFloatPos();
    child->SetPos(MakeRect(m_rcItem.left + f.left, m_rcItem.top + f.top, m_rcItem.left + f.right, m_rcItem.top + f.bottom), false);
}

bool CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired)
{
    bool changed = false;
    CScrollBarUI* vb = m_pVerticalScrollBar;
    CScrollBarUI* hb = m_pHorizontalScrollBar;
    int hbH = (hb && hb->IsVisible()) ? hb->GetFixedHeight() : 0;
    int vbW = (vb && vb->IsVisible()) ? vb->GetFixedWidth() : 0;
    long viewH = rc.bottom - rc.top - hbH;
    long viewW = rc.right - rc.left - vbW;
    // Range is the content minus the view. Content 500 high, rc 300 high and a shown horizontal
    // bar of 10 give a view of 290 and a range of 210. The view uses the bars as they were shown
    // before this call, which is why SetPos repeats.
    m_szScrollRange.cy = std::max<long>(0, cyRequired - viewH);
    m_szScrollRange.cx = std::max<long>(0, cxRequired - viewW);
    m_szScrollPos.cy = std::clamp<long>(m_szScrollPos.cy, 0, m_szScrollRange.cy);
    m_szScrollPos.cx = std::clamp<long>(m_szScrollPos.cx, 0, m_szScrollRange.cx);
    // Shows or hides one bar and gives it the range and position; answers
    // whether it is shown.
    auto update = [&](CScrollBarUI* bar, bool show, long range, long pos) {
        if (show != bar->IsVisible()) { bar->SetVisible(show); changed = true; }
        bar->SetScrollRange(static_cast<int>(range));
        bar->SetScrollPos(static_cast<int>(pos));
        bar->SetLineSize(m_nScrollStep);
        return show;
    };
    // The vertical bar is placed first; the horizontal one then reads its new visibility so the
    // two do not overlap in the corner.
    if (vb && update(vb, cyRequired > viewH, m_szScrollRange.cy, m_szScrollPos.cy))
        vb->SetPos(MakeRect(rc.right - vb->GetFixedWidth(), rc.top, rc.right, rc.bottom - hbH), false);
    if (hb) {
        const bool show = update(hb, cxRequired > viewW, m_szScrollRange.cx, m_szScrollPos.cx);
        vbW = (vb && vb->IsVisible()) ? vb->GetFixedWidth() : 0;
        if (show) hb->SetPos(MakeRect(rc.left, rc.bottom - hb->GetFixedHeight(), rc.right - vbW, rc.bottom), false);
    }
    return changed;
}

int CContainerUI::ResumeFrom(const RECT& rc)
{
    const LaidOutChildren& last = m_laidBefore;
    const int from = m_iLayoutFrom;
    m_iLayoutFrom = 0;  // a second call in the same layout places everything
    m_iResumedFrom = 0;
    // Resumes only from pass 0 of a changes-only layout, when the last layout is valid and not
    // stretching, none of its children changed, they all still exist, and the area is the same
    // size. Ten children laid out at 400x300, two appended and dirty from 10 give a result of 10.
    if (from <= 0 || !last.valid || last.stretching || from < last.count ||
        last.count > static_cast<int>(m_items.size()) || last.area.cx != rc.right - rc.left ||
        last.area.cy != rc.bottom - rc.top)
        return 0;
    m_iResumedFrom = last.count;
    return last.count;
}

SIZE CContainerUI::LayoutChildren(const RECT& rc)
{
    // Each child fills the client area on its own: children appended since
    // the last layout only widen what the content needs.
    const size_t from = static_cast<size_t>(ResumeFrom(rc));
    // When resuming, across and next of the last layout hold the width and height its children
    // needed, so need starts from them.
    SIZE need = from > 0 ? MakeSize(m_laidBefore.across, m_laidBefore.next) : SIZE();
    for (size_t i = from; i < m_items.size(); ++i) {
        CControlUI* c = m_items[i];
        if (!c->IsVisible() || c->IsFloat()) continue;
        const RECT& pad = c->GetPadding();
        long availW = rc.right - rc.left - pad.left - pad.right;
        long availH = rc.bottom - rc.top - pad.top - pad.bottom;
        SIZE est = c->EstimateSize(MakeSize(availW, availH));
        // The width is the fixed width or fills the area, and the height is the estimate or fills
        // it. Each is then clamped to [min, max], with a max below min lifted to min: min 50 and
        // max 0 give 50.
        long w = c->GetFixedWidth() > 0 ? c->GetFixedWidth() : availW;
        long h = est.cy > 0 ? est.cy : availH;
        w = std::clamp<long>(w, c->GetMinWidth(), std::max<long>(c->GetMinWidth(), c->GetMaxWidth()));
        h = std::clamp<long>(h, c->GetMinHeight(), std::max<long>(c->GetMinHeight(), c->GetMaxHeight()));
        RECT r = MakeRect(rc.left + pad.left, rc.top + pad.top, rc.left + pad.left + w, rc.top + pad.top + h);
        c->SetPos(r, false);
        need.cx = std::max<long>(need.cx, pad.left + w + pad.right);
        need.cy = std::max<long>(need.cy, pad.top + h + pad.bottom);
    }
    // m_laid describes every child up to count, both the resumed ones and those placed now.
    m_laid = LaidOutChildren();
    m_laid.valid = true;
    m_laid.count = static_cast<int>(m_items.size());
    m_laid.area = MakeSize(rc.right - rc.left, rc.bottom - rc.top);
    m_laid.across = need.cx;
    m_laid.next = need.cy;
    return need;
}

void CContainerUI::SetPos(RECT rc, bool needInvalidate)
{
    SyncPos();
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    // In a layout of changes, a container of the same size whose children
    // did not change keeps them: moved, they follow it (as when scrolled);
    // with children appended, only those are placed.
    const bool sameSize = rc.right - rc.left == m_rcItem.right - m_rcItem.left &&
                          rc.bottom - rc.top == m_rcItem.bottom - m_rcItem.top;
    // True only when this container was laid out before, keeps its size, and the manager is laying
    // out changes.
    const bool changesOnly = m_bLaidOut && sameSize && m_pManager && m_pManager->IsLayingOutChanges();
    if (changesOnly) {
        // Both the old and the new rectangle are invalidated around the shift.
        if (rc != m_rcItem) {
            if (needInvalidate) Invalidate();
            ShiftPos(rc.left - m_rcItem.left, rc.top - m_rcItem.top);
        }
        if (needInvalidate) Invalidate();
        // No child changed (kAllPlaced), or only appended children that were taken out again: the
        // children keep their places.
        if (m_iDirtyFrom >= static_cast<int>(m_items.size())) {
            m_iDirtyFrom = kAllPlaced;
            if (!m_bPlacesKnown) RecordPlaces();  // an appended child was taken out again
            return;
        }
    } else {
        CControlUI::SetPos(rc, needInvalidate);
    }
    // The finished layout moves to m_laidBefore for ResumeFrom; m_laid stays invalid until
    // LayoutChildren fills it again.
    m_laidBefore = m_laid;
    m_laid.valid = false;
    const int layoutFrom = changesOnly ? m_iDirtyFrom : 0;
    // A full layout drops the places, so a query made during it scans every child.
    if (layoutFrom == 0) ForgetPlaces();  // no query meets half-placed children
    // Changes made while this layout runs are seen by the next one.
    m_iDirtyFrom = kAllPlaced;
    m_bLaidOut = true;
    const RECT rcInset = InnerRect();
    // At most three passes. Content that outgrows the view shows the vertical bar, which narrows
    // the client area, so the children are placed again. Only pass 0 may resume.
    for (int pass = 0; pass < 3; ++pass) {
        SIZE before = m_szScrollPos;
        RECT shifted = GetClientRect();
        shifted.left -= m_szScrollPos.cx;
        shifted.right -= m_szScrollPos.cx;
        shifted.top -= m_szScrollPos.cy;
        shifted.bottom -= m_szScrollPos.cy;
        m_iLayoutFrom = pass == 0 ? layoutFrom : 0;
        m_iResumedFrom = 0;
        SIZE need = LayoutChildren(shifted);
        m_iLayoutFrom = 0;
        bool barsChanged = ProcessScrollBar(rcInset, static_cast<int>(need.cx), static_cast<int>(need.cy));
        // A bar that appeared or a position clamped by the new range needs
        // one more pass.
        if (!barsChanged && before.cx == m_szScrollPos.cx && before.cy == m_szScrollPos.cy) break;
    }
    // m_iResumedFrom is 0 unless the last pass resumed and nothing called PlacedAll; floats and
    // places are then updated only from there.
    const int placedFrom = m_iResumedFrom;
    for (size_t i = static_cast<size_t>(placedFrom); i < m_items.size(); ++i) {
        CControlUI* c = m_items[i];
        if (c->IsVisible() && c->IsFloat()) SetFloatPos(c, GetClientRect());
    }
    RecordPlaces(placedFrom);
}

void CContainerUI::SetVisible(bool visible)
{
    CControlUI::SetVisible(visible);
}

void CContainerUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    std::wstring n(name ? name : L"");
    // Each scroll bar attribute keeps the other bar as it currently exists.
    if (n == L"inset") SetInset(uiattr::ParseRect(value));
    else if (n == L"childpadding") SetChildPadding(uiattr::ParseInt(value));
    else if (n == L"vscrollbar") EnableScrollBar(uiattr::ParseBool(value), m_pHorizontalScrollBar != nullptr);
    else if (n == L"hscrollbar") EnableScrollBar(m_pVerticalScrollBar != nullptr, uiattr::ParseBool(value));
    else CControlUI::SetAttribute(name, value);
}

void CContainerUI::DoEvent(TEventUI& event)
{
    // The wheel goes to the vertical bar when it is shown, else the horizontal one. SB_LINEUP
    // scrolls one way and any other value the other; with no bar shown the event goes to the base
    // class.
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
            if (event.wParam == SB_LINEUP) LineUp();
            else LineDown();
            return;
        }
        if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
            if (event.wParam == SB_LINEUP) LineLeft();
            else LineRight();
            return;
        }
    }
    CControlUI::DoEvent(event);
}

bool CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    RECT rcTemp;
    // When the control's own layers say nothing more is to be painted, the children and bars are
    // skipped. rcTemp is the area to paint within this control.
    if (!PaintOwnLayers(hDC, rcPaint, rcTemp)) return true;
    RECT rcClient = GetClientRect();
    RECT rcChildPaint;
    // Flow children are clipped to the client area, while floats get all of rcTemp. The bars and
    // the border are painted after them, on top.
    if (IntersectRect(&rcChildPaint, &rcTemp, &rcClient)) {
        QPainter* p = hDC ? hDC->painter : nullptr;
        if (p) {
            p->save();
            p->setClipRect(uiqt::Rect(rcChildPaint), Qt::IntersectClip);
        }
        std::vector<CControlUI*> across;
        ChildrenAcross(rcChildPaint.top, rcChildPaint.bottom, across);
        for (CControlUI* c : across) {
            if (!c->IsVisible()) continue;
            RECT r;
            if (c->IsFloat()) {
                // Float children may lie anywhere in the item rectangle.
                if (!IntersectRect(&r, &rcTemp, &c->GetPos())) continue;
                c->DoPaint(hDC, rcTemp);
            } else {
                if (!IntersectRect(&r, &rcChildPaint, &c->GetPos())) continue;
                c->DoPaint(hDC, rcChildPaint);
            }
        }
        if (p) p->restore();
    }
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->DoPaint(hDC, rcTemp);
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) m_pHorizontalScrollBar->DoPaint(hDC, rcTemp);
    PaintBorder(hDC);
    return true;
}

CControlUI* CContainerUI::FindControlAt(POINT pt)
{
    SyncPos();
    if (!m_bVisible || !PtInRect(&m_rcItem, pt)) return nullptr;
    // Visible scroll bars win over children.
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() && PtInRect(&m_pVerticalScrollBar->GetPos(), pt))
        return m_pVerticalScrollBar;
    if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() && PtInRect(&m_pHorizontalScrollBar->GetPos(), pt))
        return m_pHorizontalScrollBar;
    RECT rcClient = GetClientRect();
    std::vector<CControlUI*> across;
    ChildrenAcross(pt.y, pt.y + 1, across);
    // Reverse order tests the top-most child (the last one) first.
    for (auto it = across.rbegin(); it != across.rend(); ++it) {
        CControlUI* c = *it;
        if (!c->IsVisible()) continue;
        // A flow child outside the client area (over the inset) is not tested; floats are tested
        // anywhere.
        if (!c->IsFloat() && !PtInRect(&rcClient, pt)) continue;
        if (CControlUI* hit = c->FindControlAt(pt)) return hit;
    }
    // No child is hit: the container answers itself only when mouse-enabled.
    return m_bMouseEnabled ? this : nullptr;
}

void CContainerUI::ForEach(void (*fn)(CControlUI*, void*), void* data)
{
    // Pre-order: this container first, then each child's subtree, then the bars.
    fn(this, data);
    // By index: the callback may not change the tree, but be safe on
    // reentry.
    for (size_t i = 0; i < m_items.size(); ++i) m_items[i]->ForEach(fn, data);
    if (m_pVerticalScrollBar) fn(m_pVerticalScrollBar, data);
    if (m_pHorizontalScrollBar) fn(m_pHorizontalScrollBar, data);
}
