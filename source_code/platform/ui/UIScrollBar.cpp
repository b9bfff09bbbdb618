/*
 * Lays out and drives a scroll bar: LayoutParts turns the control's rectangle, range and position
 * into rectangles for two line buttons and a thumb, DoEvent hit-tests those rectangles to change
 * the position, and DoPaint draws them. Every position change goes through SetScrollPos, which
 * keeps the position within [0, range] and re-lays out the parts. ApplyToOwner then copies it onto
 * one axis of the owning container. m_nPressed, set by DoEvent, tells DoPaint which part to draw
 * pushed. LayoutParts reads m_rcItem, so SetPos must place the bar before its rectangles mean
 * anything.
 */
#include "platform/ui/UIScrollBar.h"

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

#include <algorithm>
#include <cwchar>

CScrollBarUI::CScrollBarUI()
{
    // The bar starts hidden; something else has to make it visible.
    m_bVisible = false;
}

void* CScrollBarUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"ScrollBar") == 0) return this;
    return CControlUI::GetInterface(name);
}

void CScrollBarUI::SetHorizontal(bool horizontal)
{
    m_bHorizontal = horizontal;
    // Relays out without invalidating, so the new orientation shows at the next repaint.
    LayoutParts();
}

void CScrollBarUI::SetScrollRange(int range)
{
    m_nRange = std::max(0, range);
    // A shrinking range pulls the position back inside it, e.g. position 80 with a new range of 50
    // becomes 50.
    m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
    LayoutParts();
    Invalidate();
}

void CScrollBarUI::SetScrollPos(int pos)
{
    pos = std::clamp(pos, 0, m_nRange);
    // An unchanged position skips the layout and repaint, so repeated clicks at an end cost
    // nothing.
    if (pos == m_nScrollPos) return;
    m_nScrollPos = pos;
    LayoutParts();
    Invalidate();
}

void CScrollBarUI::SetPos(RECT rc, bool needInvalidate)
{
    CControlUI::SetPos(rc, needInvalidate);
    // The base call comes first because it sets the m_rcItem that LayoutParts reads.
    LayoutParts();
}

void CScrollBarUI::LayoutParts()
{
    const RECT& rc = m_rcItem;
    long thick = m_bHorizontal ? rc.bottom - rc.top : rc.right - rc.left;
    long len = m_bHorizontal ? rc.right - rc.left : rc.bottom - rc.top;
    // Each button is as long as the bar is thick, but at most a third of its length.
    long b1 = m_bShowButton1 ? std::min(thick, len / 3) : 0;
    long b2 = m_bShowButton2 ? std::min(thick, len / 3) : 0;
    long track = std::max<long>(0, len - b1 - b2);
    long view = len;  // the owner's view is about as long as the bar
    // The thumb is the track's share of view over view plus range, never thinner than the bar. For
    // example, a vertical bar 16 wide and 300 tall with both buttons and range 600 has track 268
    // and thumb max(16, 268*300/900) = 89. With range 0, the thumb fills the track.
    long thumb = m_nRange > 0 ? std::max<long>(thick, track * view / (view + m_nRange)) : track;
    thumb = std::min(thumb, track);
    // The thumb's offset is proportional to the position. In the same example, position 300 gives
    // (268-89)*300/600 = 89.
    long thumbPos = m_nRange > 0 ? (track - thumb) * m_nScrollPos / m_nRange : 0;
    if (m_bHorizontal) {
        m_rcButton1 = MakeRect(rc.left, rc.top, rc.left + b1, rc.bottom);
        m_rcButton2 = MakeRect(rc.right - b2, rc.top, rc.right, rc.bottom);
        m_rcThumb = MakeRect(rc.left + b1 + thumbPos, rc.top, rc.left + b1 + thumbPos + thumb, rc.bottom);
    } else {
        m_rcButton1 = MakeRect(rc.left, rc.top, rc.right, rc.top + b1);
        m_rcButton2 = MakeRect(rc.left, rc.bottom - b2, rc.right, rc.bottom);
        m_rcThumb = MakeRect(rc.left, rc.top + b1 + thumbPos, rc.right, rc.top + b1 + thumbPos + thumb);
    }
}

void CScrollBarUI::ApplyToOwner()
{
    if (!m_pOwner) return;
    SIZE pos = m_pOwner->GetScrollPos();
    // Only this bar's axis is replaced; the owner's position on the other axis is kept.
    if (m_bHorizontal) pos.cx = m_nScrollPos;
    else pos.cy = m_nScrollPos;
    m_pOwner->SetScrollPos(pos);
}

void CScrollBarUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    std::wstring n(name ? name : L"");
    // Names are compared case-sensitively, and any name not listed falls to the base control.
    if (n == L"showbutton1") SetShowButton1(uiattr::ParseBool(value));
    else if (n == L"showbutton2") SetShowButton2(uiattr::ParseBool(value));
    else if (n == L"thumbnormalimage") SetThumbNormalImage(value);
    else if (n == L"thumbhotimage") SetThumbHotImage(value);
    else if (n == L"thumbpushedimage") SetThumbPushedImage(value);
    else if (n == L"bknormalimage") SetBkNormalImage(value);
    else if (n == L"button1normalimage") SetButton1NormalImage(value);
    else if (n == L"button1pushedimage") SetButton1PushedImage(value);
    else if (n == L"button2normalimage") SetButton2NormalImage(value);
    else if (n == L"button2pushedimage") SetButton2PushedImage(value);
    else if (n == L"linesize") SetLineSize(uiattr::ParseInt(value));
    else CControlUI::SetAttribute(name, value);
}

void CScrollBarUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
        POINT pt = event.ptMouse;
        if (PtInRect(&m_rcButton1, pt)) {
            m_nPressed = 1;
            // Each press moves by one line; SetScrollPos clamps the result at the ends.
            SetScrollPos(m_nScrollPos - m_nLineSize);
        } else if (PtInRect(&m_rcButton2, pt)) {
            m_nPressed = 2;
            SetScrollPos(m_nScrollPos + m_nLineSize);
        } else if (PtInRect(&m_rcThumb, pt)) {
            m_nPressed = 3;
            m_ptDragStart = pt;
            // The drag is anchored at the press point and the starting position, so each move is
            // measured from there.
            m_nDragStartPos = m_nScrollPos;
        } else {
            // Paging click on the track.
            long page = m_bHorizontal ? GetWidth() : GetHeight();
            // Paging steps by the bar's own length, toward the side of the thumb that was clicked.
            bool before = m_bHorizontal ? pt.x < m_rcThumb.left : pt.y < m_rcThumb.top;
            SetScrollPos(m_nScrollPos + static_cast<int>(before ? -page : page));
        }
        // The owner is updated even for a thumb press that changed nothing.
        ApplyToOwner();
        Invalidate();
        return;
    }
    case UIEVENT_MOUSEMOVE:
        if (m_nPressed == 3) {
            const RECT& rc = m_rcItem;
            long len = m_bHorizontal ? rc.right - rc.left : rc.bottom - rc.top;
            long track = len - (m_bHorizontal ? m_rcButton1.right - m_rcButton1.left + m_rcButton2.right - m_rcButton2.left
                                              : m_rcButton1.bottom - m_rcButton1.top + m_rcButton2.bottom - m_rcButton2.top);
            long thumb = m_bHorizontal ? m_rcThumb.right - m_rcThumb.left : m_rcThumb.bottom - m_rcThumb.top;
            // The free travel is at least 1, so a thumb that fills the track cannot cause a
            // division by zero.
            long free = std::max<long>(1, track - thumb);
            long delta = m_bHorizontal ? event.ptMouse.x - m_ptDragStart.x : event.ptMouse.y - m_ptDragStart.y;
            // Pixels are scaled to range units. For example, a 10-pixel drag with range 600 and
            // free travel 179 moves 10*600/179 = 33.
            SetScrollPos(static_cast<int>(m_nDragStartPos + delta * m_nRange / free));
            ApplyToOwner();
        }
        return;
    case UIEVENT_BUTTONUP:
        m_nPressed = 0;
        Invalidate();
        return;
    case UIEVENT_SCROLLWHEEL:
        // The wheel is forwarded to the owner; without an owner it is dropped rather than passed
        // to the base control.
        if (m_pOwner) m_pOwner->DoEvent(event);
        return;
    default:
        break;
    }
    CControlUI::DoEvent(event);
}

bool CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    SyncPos();
    RECT rcTemp;
    // When the paint area misses the bar, nothing is drawn and true is still returned.
    if (!IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return true;
    PaintBkColor(hDC);
    if (!m_sBkNormal.empty()) CRenderEngine::DrawImageString(hDC, m_rcItem, rcTemp, m_sBkNormal.c_str());
    if (m_bShowButton1) {
        const CDuiString& img = (m_nPressed == 1 && !m_sButton1Pushed.empty()) ? m_sButton1Pushed : m_sButton1Normal;
        // If the button's image cannot be drawn, a flat grey block is drawn in its place.
        if (!CRenderEngine::DrawImageString(hDC, m_rcButton1, rcTemp, img.c_str()))
            CRenderEngine::DrawColor(hDC, m_rcButton1, 0xFFD0D0D0);
    }
    if (m_bShowButton2) {
        const CDuiString& img = (m_nPressed == 2 && !m_sButton2Pushed.empty()) ? m_sButton2Pushed : m_sButton2Normal;
        if (!CRenderEngine::DrawImageString(hDC, m_rcButton2, rcTemp, img.c_str()))
            CRenderEngine::DrawColor(hDC, m_rcButton2, 0xFFD0D0D0);
    }
    const CDuiString& thumbImg = (m_nPressed == 3 && !m_sThumbPushed.empty()) ? m_sThumbPushed : m_sThumbNormal;
    // The thumb falls back to a rounded grey block whenever its image cannot be drawn.
    if (!CRenderEngine::DrawImageString(hDC, m_rcThumb, rcTemp, thumbImg.c_str()))
        CRenderEngine::DrawRoundColor(hDC, m_rcThumb, MakeSize(6, 6), 0xFFC1C1C1);
    PaintBorder(hDC);
    return true;
}
