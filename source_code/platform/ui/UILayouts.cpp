/*
 * Places the children of vertical, horizontal and tile containers and returns the size their
 * content needs. LinearLayout serves both box directions by swapping the main and cross axes.
 * HandleSeparator lets a box's own edge strip be dragged to change its fixed width or height. The
 * drag flag, start point and start size live in each container's members and are passed to it by
 * reference. The tile layout fills a grid of equal-width cells row by row.
 */
#include "platform/ui/UIContainer.h"
#include "platform/ui/UIManager.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

// size is the extent along the main axis. flexible stays true while the child waits for a share of
// the leftover space.
struct AxisItem {
    CControlUI* c;
    long size = 0;
    bool flexible = false;
    long minSize = 0;
    long maxSize = 0;
};

long Clamp(long v, long lo, long hi)
{
    // If the maximum is below the minimum, the minimum wins; this keeps std::clamp's lo <= hi
    // precondition.
    if (hi < lo) hi = lo;
    return std::clamp(v, lo, hi);
}

// Places the visible, non-float children along one axis: fixed children
// keep their size, the others share what is left (clamped by min/max),
// child padding between them and each child's padding around it. Returns
// the size the content needs.
SIZE LinearLayout(const std::vector<CControlUI*>& items, const RECT& rc, int childPadding, bool vertical)
{
    std::vector<AxisItem> list;
    for (CControlUI* c : items) {
        // Hidden and floating children take no space and are not placed here.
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
        long padCross = vertical ? pad.left + pad.right : pad.top + pad.bottom;
        // A child is measured with the full main length and the cross length minus its own
        // padding.
        SIZE avail = vertical ? MakeSize(crossAvail - padCross, mainAvail) : MakeSize(mainAvail, crossAvail - padCross);
        SIZE est = it.c->EstimateSize(avail);
        long fixed = vertical ? est.cy : est.cx;
        it.minSize = vertical ? it.c->GetMinHeight() : it.c->GetMinWidth();
        it.maxSize = vertical ? it.c->GetMaxHeight() : it.c->GetMaxWidth();
        // A positive estimate fixes the size within min and max. Zero or less makes the child
        // share the leftover space.
        if (fixed > 0) {
            it.size = Clamp(fixed, it.minSize, it.maxSize);
            used += it.size;
        } else {
            it.flexible = true;
            ++flexCount;
        }
        used += padMain;
    }
    // The gap is counted once between each pair: four children get three gaps.
    if (!list.empty()) used += childPadding * static_cast<long>(list.size() - 1);
    // Share the rest among the flexible children; one that hits its min or
    // max keeps that size and the others share again.
    long remaining = mainAvail - used;
    bool settled = false;
    // Each pass gives every flexible child the same share. A child whose min or max changes that
    // share keeps the clamped size and leaves the pool. Example: 300 left over and three flexible
    // children, one with max 50. That child takes 50 and leaves the pool, so the next pass shares
    // 250 between two, 125 each.
    while (!settled && flexCount > 0) {
        settled = true;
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
    // Integer division leaves a remainder, which the last flexible child gets: 100 for three gives
    // 33, 33, 34. A negative remainder gives each flexible child 0.
    if (flexCount > 0) {
        long share = std::max<long>(0, remaining) / flexCount;
        long extra = std::max<long>(0, remaining) - share * flexCount;
        int seen = 0;
        for (AxisItem& it : list) {
            if (!it.flexible) continue;
            it.size = share + (++seen == flexCount ? extra : 0);
        }
    }
    // Place.
    long pos = vertical ? rc.top : rc.left;
    long needCross = 0;
    long start = pos;
    for (size_t i = 0; i < list.size(); ++i) {
        AxisItem& it = list[i];
        CControlUI* c = it.c;
        const RECT& pad = c->GetPadding();
        long crossFixed = vertical ? c->GetFixedWidth() : c->GetFixedHeight();
        long padCrossStart = vertical ? pad.left : pad.top;
        long padCrossEnd = vertical ? pad.right : pad.bottom;
        // A child with no fixed cross size fills the cross space minus its padding, then is
        // clamped to its min and max.
        long cross = crossFixed > 0 ? crossFixed : crossAvail - padCrossStart - padCrossEnd;
        long crossMin = vertical ? c->GetMinWidth() : c->GetMinHeight();
        long crossMax = vertical ? c->GetMaxWidth() : c->GetMaxHeight();
        cross = Clamp(cross, crossMin, crossMax);
        // A stretching child asks only for its minimum cross size, so a box that stretches fills
        // its space without widening what its content is said to need.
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
        c->SetPos(r, false);
        // The gap goes only between children, not after the last one.
        if (i + 1 < list.size()) pos += childPadding;
    }
    // The needed length includes gaps and padding. It can exceed the given rect when fixed sizes
    // overflow it.
    long needMain = pos - start;
    return vertical ? MakeSize(needCross, needMain) : MakeSize(needMain, needCross);
}

// Shared separator drag: true when the event was consumed.
bool HandleSeparator(CContainerUI* self, TEventUI& event, int sep, bool vertical, bool& dragging, POINT& start,
                     int& startSize)
{
    // The sign of sep picks the edge. Vertical with top 0, bottom 200: sep 4 gives the strip
    // 196..200, and sep -4 gives 0..4.
    if (sep == 0 || !self->IsEnabled()) return false;
    const RECT& rc = self->GetPos();
    RECT strip = rc;
    if (vertical) {
        if (sep > 0) strip.top = rc.bottom - sep;
        else strip.bottom = rc.top - sep;
    } else {
        if (sep > 0) strip.left = rc.right - sep;
        else strip.right = rc.left - sep;
    }
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        // A press inside the strip starts a drag and remembers the point and the current size.
        if (!PtInRect(&strip, event.ptMouse)) return false;
        dragging = true;
        start = event.ptMouse;
        startSize = vertical ? self->GetHeight() : self->GetWidth();
        return true;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP: {
        // The resize cursor shows while hovering over the strip or while dragging.
        if (event.Type == UIEVENT_MOUSEMOVE && self->GetManager() && (dragging || PtInRect(&strip, event.ptMouse)))
            self->GetManager()->SetCursorShape(vertical ? CPaintManagerUI::CURSOR_SIZENS : CPaintManagerUI::CURSOR_SIZEWE);
        if (!dragging) return false;
        // The release still applies its final size before the drag ends.
        if (event.Type == UIEVENT_BUTTONUP) dragging = false;
        long delta = vertical ? event.ptMouse.y - start.y : event.ptMouse.x - start.x;
        // A strip on the leading edge grows the box when dragged away from it, so the delta is
        // reversed.
        if (sep < 0) delta = -delta;
        // Each move is measured from the drag's start, not from the last move, so rounding cannot
        // build up. For example, start 200 and 30 pixels down with sep 4 gives 230, then clamped.
        long size = startSize + delta;
        long lo = vertical ? self->GetMinHeight() : self->GetMinWidth();
        long hi = vertical ? self->GetMaxHeight() : self->GetMaxWidth();
        size = Clamp(size, lo, hi);
        if (vertical) self->SetFixedHeight(static_cast<int>(size));
        else self->SetFixedWidth(static_cast<int>(size));
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

// --- vertical ---

void* CVerticalLayoutUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"VerticalLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

SIZE CVerticalLayoutUI::LayoutChildren(const RECT& rc)
{
    return LinearLayout(m_items, rc, m_iChildPadding, true);
}

void CVerticalLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    // A null name becomes empty and goes to the base class.
    std::wstring n(name ? name : L"");
    if (n == L"sepheight") SetSepHeight(uiattr::ParseInt(value));
    else if (n == L"sepimm") SetSepImmMode(uiattr::ParseBool(value));
    else CContainerUI::SetAttribute(name, value);
}

void CVerticalLayoutUI::DoEvent(TEventUI& event)
{
    // An event the separator consumes never reaches the container's own handling.
    if (HandleSeparator(this, event, m_iSepHeight, true, m_bSepDragging, m_ptLastMouse, m_iDragStartSize)) return;
    CContainerUI::DoEvent(event);
}

// --- horizontal ---

void* CHorizontalLayoutUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"HorizontalLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

SIZE CHorizontalLayoutUI::LayoutChildren(const RECT& rc)
{
    return LinearLayout(m_items, rc, m_iChildPadding, false);
}

void CHorizontalLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    std::wstring n(name ? name : L"");
    if (n == L"sepwidth") SetSepWidth(uiattr::ParseInt(value));
    else if (n == L"sepimm") SetSepImmMode(uiattr::ParseBool(value));
    else CContainerUI::SetAttribute(name, value);
}

void CHorizontalLayoutUI::DoEvent(TEventUI& event)
{
    if (HandleSeparator(this, event, m_iSepWidth, false, m_bSepDragging, m_ptLastMouse, m_iDragStartSize)) return;
    CContainerUI::DoEvent(event);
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
    // Without an item width, a cell is the full width, so there is one column.
    long itemW = m_szItem.cx > 0 ? m_szItem.cx : width;
    long pad = m_iChildPadding;
    // Columns are the count of cells, each with its trailing gap, that fit in the width plus one
    // gap. Width 330, cell 100, gap 10 gives 340 / 110 = 3. There is at least one column.
    m_nColumns = static_cast<int>(std::max<long>(1, (width + pad) / std::max<long>(1, itemW + pad)));
    int k = 0;
    long rowH = 0;
    long y = rc.top;
    long needW = 0;
    for (CControlUI* c : m_items) {
        if (!c->IsVisible() || c->IsFloat()) continue;
        int col = k % m_nColumns;
        if (col == 0 && k > 0) {
            y += rowH + pad;
            rowH = 0;
        }
        // Without an item height each tile uses its own fixed height, and a row is as tall as its
        // tallest tile.
        long h = m_szItem.cy > 0 ? m_szItem.cy : c->GetFixedHeight();
        long x = rc.left + col * (itemW + pad);
        c->SetPos(MakeRect(x, y, x + itemW, y + h), false);
        rowH = std::max(rowH, h);
        needW = std::max(needW, (col + 1) * (itemW + pad) - pad);
        ++k;
    }
    // With no visible tiles the needed height is 0.
    long needH = k > 0 ? (y + rowH) - rc.top : 0;
    return MakeSize(needW, needH);
}
