/*
 * Places a container's children on screen. A row or column gives each visible, non-float child its
 * own size and splits the leftover length among the children without one. A tile grid places
 * children in equal-width cells, row by row. Both record what they placed in a LaidOutChildren
 * record, and resume from it when ResumeFrom returns a non-zero index, so earlier children are not
 * placed again. A row or column also supports a separator strip on one edge; dragging it resizes
 * the container by setting its own fixed width or height.
 */
#include "platform/ui/UIContainer.h"
#include "platform/ui/UIManager.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

// Working state for one child: size is its main-axis length without padding, and flexible stays
// true while the child still waits for its share.
struct AxisItem {
    CControlUI* c;
    long size = 0;
    bool flexible = false;
    long minSize = 0;
    long maxSize = 0;
};

// Raising hi to lo makes the minimum win over a smaller maximum and keeps std::clamp's lo <= hi
// precondition, e.g. Clamp(50, 80, 60) gives 80.
long Clamp(long v, long lo, long hi)
{
    if (hi < lo) hi = lo;
    return std::clamp(v, lo, hi);
}

// The main-axis size of a child that has one of its own (0: it stretches).
long OwnSize(CControlUI* c, const RECT& rc, bool vertical)
{
    // The child is offered the full main length and the cross length minus its own cross padding;
    // the base EstimateSize returns the fixed size, so an unset fixed size gives 0.
    long mainAvail = vertical ? rc.bottom - rc.top : rc.right - rc.left;
    long crossAvail = vertical ? rc.right - rc.left : rc.bottom - rc.top;
    const RECT& pad = c->GetPadding();
    long padCross = vertical ? pad.left + pad.right : pad.top + pad.bottom;
    SIZE avail = vertical ? MakeSize(crossAvail - padCross, mainAvail) : MakeSize(mainAvail, crossAvail - padCross);
    SIZE est = c->EstimateSize(avail);
    return vertical ? est.cy : est.cx;
}

// Places the visible, non-float children from index from on along one axis:
// fixed children keep their size, the others share what is left (clamped
// by min/max), child padding between them and each child's padding around
// it. With from > 0 the children before it stay where last put them.
// Returns the size the content needs and describes the layout in laid.
SIZE LinearLayout(const std::vector<CControlUI*>& items, size_t from, const LaidOutChildren& last,
                  LaidOutChildren& laid, const RECT& rc, int childPadding, bool vertical)
{
    // Only visible, non-float children from index from on take part; hidden and float ones use
    // neither space nor gaps.
    std::vector<AxisItem> list;
    for (size_t i = from; i < items.size(); ++i) {
        CControlUI* c = items[i];
        if (!c->IsVisible() || c->IsFloat()) continue;
        list.push_back(AxisItem{c});
    }
    long mainAvail = vertical ? rc.bottom - rc.top : rc.right - rc.left;
    long crossAvail = vertical ? rc.right - rc.left : rc.bottom - rc.top;
    long used = 0;
    int flexCount = 0;
    for (AxisItem& it : list) {
        const RECT& pad = it.c->GetPadding();
        long padMain = vertical ? pad.top + pad.bottom : pad.left + pad.right;
        long fixed = OwnSize(it.c, rc, vertical);
        it.minSize = vertical ? it.c->GetMinHeight() : it.c->GetMinWidth();
        it.maxSize = vertical ? it.c->GetMaxHeight() : it.c->GetMaxWidth();
        // A negative estimate counts as flexible, like 0.
        if (fixed > 0) {
            it.size = Clamp(fixed, it.minSize, it.maxSize);
            used += it.size;
        } else {
            it.flexible = true;
            ++flexCount;
        }
        // Padding counts for every child, flexible ones included, before the leftover is shared.
        used += padMain;
    }
    // Gaps lie only between placed children; the guard keeps list.size() - 1 from wrapping on an
    // empty list.
    if (!list.empty()) used += childPadding * static_cast<long>(list.size() - 1);
    // Share the rest among the flexible children; one that hits its min or
    // max keeps that size and the others share again.
    long remaining = mainAvail - used;
    // Taken before the share loop lowers flexCount, so it records whether any child stretched at
    // all.
    const bool stretching = flexCount > 0;
    bool settled = false;
    while (!settled && flexCount > 0) {
        settled = true;
        // Within one pass share is not recomputed after a clamp; the next pass does that. With 300
        // left, three flexible children and one capped at 50: pass one gives share 100 and fixes
        // that child at 50; pass two shares 250 between the other two, 125 each. Each unsettled
        // pass fixes at least one child, so the loop ends.
        long share = std::max<long>(0, remaining) / flexCount;
        for (AxisItem& it : list) {
            if (!it.flexible) continue;
            long clamped = Clamp(share, it.minSize, it.maxSize);
            if (clamped != share) {
                it.size = clamped;
                it.flexible = false;
                remaining -= clamped;
                --flexCount;
                settled = false;
            }
        }
    }
    if (flexCount > 0) {
        long share = std::max<long>(0, remaining) / flexCount;
        // The rounding remainder goes to the last flexible child: 100 among three gives 33, 33 and
        // 34.
        long extra = std::max<long>(0, remaining) - share * flexCount;
        int seen = 0;
        for (AxisItem& it : list) {
            if (!it.flexible) continue;
            it.size = share + (++seen == flexCount ? extra : 0);
        }
    }
    // Place.
    long start = vertical ? rc.top : rc.left;
    long pos = start;
    long needCross = 0;
    // Resuming continues after the children placed before, with one gap between old and new only
    // when both sides have children.
    if (from > 0) {
        pos += last.next;
        needCross = last.across;
        if (last.shown > 0 && !list.empty()) pos += childPadding;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        AxisItem& it = list[i];
        CControlUI* c = it.c;
        const RECT& pad = c->GetPadding();
        long crossFixed = vertical ? c->GetFixedWidth() : c->GetFixedHeight();
        long padCrossStart = vertical ? pad.left : pad.top;
        long padCrossEnd = vertical ? pad.right : pad.bottom;
        // Without a fixed cross size the child fills the cross extent less its padding, then
        // min/max apply.
        long cross = crossFixed > 0 ? crossFixed : crossAvail - padCrossStart - padCrossEnd;
        long crossMin = vertical ? c->GetMinWidth() : c->GetMinHeight();
        long crossMax = vertical ? c->GetMaxWidth() : c->GetMaxHeight();
        cross = Clamp(cross, crossMin, crossMax);
        // A filling child adds only its minimum to the needed cross size, so that size does not
        // grow with the container it fills.
        long crossNeed = (crossFixed > 0 ? cross : std::max(crossMin, crossFixed)) + padCrossStart + padCrossEnd;
        needCross = std::max(needCross, crossNeed);
        RECT r;
        if (vertical) {
            pos += pad.top;
            r = MakeRect(rc.left + pad.left, pos, rc.left + pad.left + cross, pos + it.size);
            pos += it.size + pad.bottom;
        } else {
            pos += pad.left;
            r = MakeRect(pos, rc.top + pad.top, pos + it.size, rc.top + pad.top + cross);
            pos += it.size + pad.right;
        }
        // No repaint per child here.
        c->SetPos(r, false);
        if (i + 1 < list.size()) pos += childPadding;
    }
    laid = LaidOutChildren();
    laid.valid = true;
    // count covers all items, hidden and float ones too; shown covers only placed ones, those
    // placed earlier included.
    laid.count = static_cast<int>(items.size());
    laid.area = MakeSize(rc.right - rc.left, rc.bottom - rc.top);
    laid.shown = static_cast<int>(list.size()) + (from > 0 ? last.shown : 0);
    laid.stretching = stretching;
    // next is the main-axis offset just past the last child and its padding, where a resumed
    // layout goes on.
    laid.next = pos - start;
    laid.across = needCross;
    return vertical ? MakeSize(needCross, pos - start) : MakeSize(pos - start, needCross);
}

// Children appended to a linear layout can be placed after the others only
// when none of them stretches (a stretching child changes every share).
size_t LinearResumeFrom(const std::vector<CControlUI*>& items, int from, const RECT& rc, bool vertical)
{
    // Only the appended children are checked: a visible, non-float one with no own size makes the
    // caller place everything again (0). With from <= 0 the loop does not run and 0 is returned.
    for (size_t i = static_cast<size_t>(from); from > 0 && i < items.size(); ++i) {
        CControlUI* c = items[i];
        if (c->IsVisible() && !c->IsFloat() && OwnSize(c, rc, vertical) <= 0) return 0;
    }
    return static_cast<size_t>(std::max(from, 0));
}

// Shared separator drag: true when the event was consumed.
bool HandleSeparator(CContainerUI* self, TEventUI& event, int sep, bool vertical, bool& dragging, POINT& start,
                     int& startSize)
{
    if (sep == 0 || !self->IsEnabledInTree()) return false;
    const RECT& rc = self->GetPos();
    RECT strip = rc;
    if (vertical) {
        // A positive sep puts the strip on the far edge (bottom or right), a negative one on the
        // near edge (top or left); with sep = -4 the strip is the top 4 pixels.
        if (sep > 0) strip.top = rc.bottom - sep;
        else strip.bottom = rc.top - sep;
    } else {
        if (sep > 0) strip.left = rc.right - sep;
        else strip.right = rc.left - sep;
    }
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        // A drag starts only on a press inside the strip and remembers the press point and the
        // current size.
        if (!PtInRect(&strip, event.ptMouse)) return false;
        dragging = true;
        start = event.ptMouse;
        startSize = vertical ? self->GetHeight() : self->GetWidth();
        return true;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP: {
        // The sizing cursor shows while hovering the strip or while dragging.
        if (event.Type == UIEVENT_MOUSEMOVE && self->GetManager() && (dragging || PtInRect(&strip, event.ptMouse)))
            self->GetManager()->SetCursorShape(vertical ? CPaintManagerUI::CURSOR_SIZENS : CPaintManagerUI::CURSOR_SIZEWE);
        if (!dragging) return false;
        // Releasing ends the drag but still applies the final size below.
        if (event.Type == UIEVENT_BUTTONUP) dragging = false;
        long delta = vertical ? event.ptMouse.y - start.y : event.ptMouse.x - start.x;
        // On a near-edge strip, moving away from the content grows it: startSize 200 and the mouse
        // 30 pixels up give 230.
        if (sep < 0) delta = -delta;
        long size = startSize + delta;
        long lo = vertical ? self->GetMinHeight() : self->GetMinWidth();
        long hi = vertical ? self->GetMaxHeight() : self->GetMaxWidth();
        size = Clamp(size, lo, hi);
        // SetFixedHeight/SetFixedWidth call NeedParentUpdate, so the parent lays this container
        // out again.
        if (vertical) self->SetFixedHeight(static_cast<int>(size));
        else self->SetFixedWidth(static_cast<int>(size));
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

// --- columns and rows ---

SIZE CLinearLayoutUI::LayoutChildren(const RECT& rc)
{
    // ResumeFrom's index becomes 0 when an appended child stretches; PlacedAll is called only in
    // that case, before every child is placed again.
    const size_t from = LinearResumeFrom(m_items, ResumeFrom(rc), rc, m_bVertical);
    if (from == 0) PlacedAll();
    return LinearLayout(m_items, from, LastLayout(), m_laid, rc, m_iChildPadding, m_bVertical);
}

void CLinearLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    std::wstring n(name ? name : L"");
    // Only the name for the current axis is read here (sepheight for a column, sepwidth for a
    // row); the other goes to the base class.
    if (n == (m_bVertical ? L"sepheight" : L"sepwidth")) m_iSepSize = uiattr::ParseInt(value);
    else if (n == L"sepimm") SetSepImmMode(uiattr::ParseBool(value));
    else CContainerUI::SetAttribute(name, value);
}

void CLinearLayoutUI::DoEvent(TEventUI& event)
{
    // The separator sees the event first; an event it consumes gets no container handling.
    if (HandleSeparator(this, event, m_iSepSize, m_bVertical, m_bSepDragging, m_ptLastMouse, m_iDragStartSize)) return;
    CContainerUI::DoEvent(event);
}

void* CLinearLayoutUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, LayoutName()) == 0) return this;
    return CContainerUI::GetInterface(name);
}

// --- tiles ---

void* CTileLayoutUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"TileLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

void CTileLayoutUI::SetItemSize(SIZE sz)
{
    m_szItem = sz;
    NeedUpdate();
}

void CTileLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    std::wstring n(name ? name : L"");
    if (n == L"itemsize") SetItemSize(uiattr::ParseSize(value));
    else CContainerUI::SetAttribute(name, value);
}

SIZE CTileLayoutUI::LayoutChildren(const RECT& rc)
{
    long width = rc.right - rc.left;
    // With no item width set, a tile takes the full width, which gives one column.
    long itemW = m_szItem.cx > 0 ? m_szItem.cx : width;
    long pad = m_iChildPadding;
    // Columns = (width + pad) / (itemW + pad), at least 1: width 330, item 100, pad 10 gives 340 /
    // 110 = 3, and 3 tiles take 320.
    m_nColumns = static_cast<int>(std::max<long>(1, (width + pad) / std::max<long>(1, itemW + pad)));
    // Tiles appended since the last layout continue its last row.
    const size_t from = static_cast<size_t>(ResumeFrom(rc));
    const LaidOutChildren& last = LastLayout();
    // Resuming keeps the running tile count, so appended tiles continue the last row in the next
    // free column.
    int k = from > 0 ? last.shown : 0;
    long rowH = from > 0 ? last.rowHeight : 0;
    long y = rc.top + (from > 0 ? last.next : 0);
    long needW = from > 0 ? last.across : 0;
    for (size_t i = from; i < m_items.size(); ++i) {
        CControlUI* c = m_items[i];
        if (!c->IsVisible() || c->IsFloat()) continue;
        int col = k % m_nColumns;
        // A new row starts below the tallest tile of the row before, plus pad.
        if (col == 0 && k > 0) {
            y += rowH + pad;
            rowH = 0;
        }
        // Without an item height, the child's fixed height is used.
        long h = m_szItem.cy > 0 ? m_szItem.cy : c->GetFixedHeight();
        long x = rc.left + col * (itemW + pad);
        c->SetPos(MakeRect(x, y, x + itemW, y + h), false);
        rowH = std::max(rowH, h);
        // Width of the widest row so far: (col + 1) cells less the trailing pad.
        needW = std::max(needW, (col + 1) * (itemW + pad) - pad);
        ++k;
    }
    m_laid = LaidOutChildren();
    m_laid.valid = true;
    m_laid.count = static_cast<int>(m_items.size());
    m_laid.area = MakeSize(width, rc.bottom - rc.top);
    m_laid.shown = k;
    // Unlike the linear layout, next holds the top of the current last row, and rowHeight is kept
    // so that resumed tiles can make that row taller.
    m_laid.next = y - rc.top;
    m_laid.rowHeight = rowH;
    m_laid.across = needW;
    // No shown tiles need no height.
    long needH = k > 0 ? (y + rowH) - rc.top : 0;
    return MakeSize(needW, needH);
}
