/*
 * Base behaviour shared by every control. The uiattr helpers turn attribute text into clamped
 * numbers, colours and rectangles. A control's rectangle catches up lazily with its parents' moves
 * and scrolling: SetPos records the parent's ChildOffset, and SyncPos shifts the rectangle by any
 * change since then. Setters that change what the parent's layout reads call NeedParentUpdate,
 * which tells each ancestor and then the manager. Setters that change only the look call
 * Invalidate. Events, hit tests, painting and invalidation call SyncPos first, so they see the
 * current rectangle.
 */
#include "platform/ui/UIControl.h"

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

namespace uiattr {

bool ParseBool(LPCTSTR v)
{
    if (!v) return false;
    std::wstring s(v);
    // Matching ignores case; any other text, the empty string included, is false.
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s == L"true" || s == L"1" || s == L"yes";
}

namespace {
// A decimal number at p, clamped; end = first character after it (p when
// there is none).
long ParseClamped(const wchar_t* p, wchar_t** end)
{
    // wcstol sets end to p when no digits are found; the clamp turns "5000000" into 1000000.
    const long n = std::wcstol(p, end, 10);  // LONG_MIN/LONG_MAX on overflow
    return std::clamp(n, -kMaxNumber, kMaxNumber);
}
}  // namespace

int ParseInt(LPCTSTR v)
{
    if (!v) return 0;
    // Text after the number is ignored, so "12px" gives 12, and text with no number gives 0.
    return static_cast<int>(ParseClamped(v, nullptr));
}

DWORD ParseColor(LPCTSTR v)
{
    if (!v) return 0;
    while (*v == L' ') ++v;
    if (*v == L'#') {
        std::wstring hex(v + 1);
        DWORD c = static_cast<DWORD>(std::wcstoul(hex.c_str(), nullptr, 16));
        // Six digits or fewer get an opaque alpha: "#FF0000" gives 0xFFFF0000; eight digits are
        // kept as written.
        if (hex.size() <= 6) c |= 0xFF000000u;
        return c;
    }
    // Taken as written, so the alpha comes only from the digits given.
    if (v[0] == L'0' && (v[1] == L'x' || v[1] == L'X'))
        return static_cast<DWORD>(std::wcstoul(v + 2, nullptr, 16));
    return static_cast<DWORD>(std::wcstoul(v, nullptr, 10));
}

RECT ParseRect(LPCTSTR v)
{
    RECT rc;
    long* parts[4] = {&rc.left, &rc.top, &rc.right, &rc.bottom};
    const wchar_t* p = v ? v : L"";
    // Parts are separated by commas and/or spaces; parsing stops at the end of the text or at the
    // first part without a number. "1, 2,3" sets left, top and right.
    for (int i = 0; i < 4 && *p; ++i) {
        wchar_t* end = nullptr;
        *parts[i] = ParseClamped(p, &end);
        // wcstol has already stored 0 for this part.
        if (end == p) break;
        p = end;
        while (*p == L',' || *p == L' ') ++p;
    }
    return rc;
}

SIZE ParseSize(LPCTSTR v)
{
    RECT rc = ParseRect(v);
    return MakeSize(rc.left, rc.top);
}

}  // namespace uiattr

CControlUI::CControlUI()
{
    // A large default maximum leaves the Clamp calls in layouts without effect until a maximum is
    // set.
    m_cxyMax = MakeSize(9999999, 9999999);
}

CControlUI::~CControlUI()
{
    if (m_pManager) m_pManager->ReapObjects(this);
}

void* CControlUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"Control") == 0) return this;
    return nullptr;
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    m_pManager = manager;
    // The placement baseline is reset only when the parent changes; the new parent's current
    // offset becomes the reference.
    if (parent != m_pParent) {
        m_pParent = parent;
        m_ptPlaced = parent ? parent->ChildOffset(this) : POINT();
    }
    // Init runs only once the control has a manager, and InitOnce keeps it to one call.
    if (init && manager) InitOnce();
}

void CControlUI::InitOnce()
{
    if (m_bInited) return;
    m_bInited = true;
    Init();
}

void CControlUI::SetPos(RECT rc, bool needInvalidate)
{
    // Width and height are never negative.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    // The old area is repainted only when the rectangle changes; the new one after the move.
    if (needInvalidate && m_rcItem != rc) Invalidate();
    m_rcItem = rc;
    // The offset at placement is what SyncPos later compares against.
    m_ptPlaced = m_pParent ? m_pParent->ChildOffset(this) : POINT();
    if (needInvalidate) Invalidate();
}

void CControlUI::ShiftPos(long dx, long dy)
{
    // Through SetPos, so controls that follow their rectangle (an open
    // edit's native field) follow the move.
    SetPos(MakeRect(m_rcItem.left + dx, m_rcItem.top + dy, m_rcItem.right + dx, m_rcItem.bottom + dy), false);
}

POINT CControlUI::ChildOffset(const CControlUI*) const { return POINT(); }

void CControlUI::SyncPos() const
{
    if (!m_pParent) return;
    // Syncing the parent first brings the whole ancestor chain up to date before its offset is
    // read.
    m_pParent->SyncPos();
    const POINT now = m_pParent->ChildOffset(this);
    if (now.x == m_ptPlaced.x && now.y == m_ptPlaced.y) return;
    // Placed at offset (0,0) in a parent now scrolled to (0,-40), the control moves up 40 pixels.
    const long dx = now.x - m_ptPlaced.x, dy = now.y - m_ptPlaced.y;
    // SyncPos is const because it runs from const getters such as GetPos.
    auto* self = const_cast<CControlUI*>(this);
    self->m_ptPlaced = now;
    self->ShiftPos(dx, dy);
}

void CControlUI::SetPadding(RECT rc) { m_rcPadding = rc; NeedParentUpdate(); }

void CControlUI::SetFixedWidth(int cx)
{
    if (cx < 0) cx = 0;
    // An unchanged width triggers no relayout, so a drag that leaves the size unchanged costs
    // nothing.
    if (m_cxyFixed.cx == cx) return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy)
{
    if (cy < 0) cy = 0;
    if (m_cxyFixed.cy == cy) return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}

// These four setters notify the parent even when the value does not change.
void CControlUI::SetMinWidth(int cx) { m_cxyMin.cx = cx < 0 ? 0 : cx; NeedParentUpdate(); }
void CControlUI::SetMaxWidth(int cx) { m_cxyMax.cx = cx < 0 ? 0 : cx; NeedParentUpdate(); }
void CControlUI::SetMinHeight(int cy) { m_cxyMin.cy = cy < 0 ? 0 : cy; NeedParentUpdate(); }
void CControlUI::SetMaxHeight(int cy) { m_cxyMax.cy = cy < 0 ? 0 : cy; NeedParentUpdate(); }

void CControlUI::SetFloat(bool f)
{
    if (m_bFloat == f) return;
    m_bFloat = f;
    NeedParentUpdate();
}

void CControlUI::SetFloatPos(RECT rcRelative)
{
    m_rcFloat = rcRelative;
    m_bFloatPosSet = true;
    // Sets m_bFloat directly, so a control becomes float even if SetFloat was never called.
    m_bFloat = true;
    NeedParentUpdate();
}

SIZE CControlUI::EstimateSize(SIZE)
{
    // The available size is ignored; a zero component tells a linear layout to stretch the control
    // on that axis.
    return m_cxyFixed;
}

void CControlUI::SetVisible(bool visible)
{
    if (m_bVisible == visible) return;
    m_bVisible = visible;
    // Hiding a control also tells the manager about it through ForgetInput.
    if (!visible && m_pManager) m_pManager->ForgetInput(this);
    NeedParentUpdate();
}

void CControlUI::SetEnabled(bool enabled)
{
    if (m_bEnabled == enabled) return;
    m_bEnabled = enabled;
    if (!enabled && m_pManager) m_pManager->ForgetFocus(this);
    // Called on enabling too; the base ForEach visits only this control, containers visit what
    // lies inside.
    ForEach([](CControlUI* c, void*) { c->EnabledInTreeChanged(); }, nullptr);
    Invalidate();
}

bool CControlUI::IsEnabledInTree() const
{
    // Any disabled ancestor makes the control disabled for input.
    for (const CControlUI* c = this; c; c = c->m_pParent)
        if (!c->IsEnabled()) return false;
    return true;
}

void CControlUI::SetFocus()
{
    if (m_pManager) m_pManager->SetFocus(this);
}

void CControlUI::SetBkColor(DWORD c) { m_dwBackColor = c; Invalidate(); }
void CControlUI::SetBkColor2(DWORD c) { m_dwBackColor2 = c; Invalidate(); }
void CControlUI::SetBorderColor(DWORD c) { m_dwBorderColor = c; Invalidate(); }
void CControlUI::SetBorderSize(int n) { m_nBorderSize = n < 0 ? 0 : n; Invalidate(); }
void CControlUI::SetBorderRound(SIZE cxy) { m_cxyBorderRound = cxy; Invalidate(); }
void CControlUI::SetBkImage(LPCTSTR image) { m_sBkImage = image ? image : L""; Invalidate(); }
void CControlUI::SetText(LPCTSTR text)
{
    CDuiString t(text ? text : L"");
    // Setting the same text repaints nothing.
    if (t == m_sText) return;
    m_sText = t;
    Invalidate();
}
void CControlUI::SetToolTip(LPCTSTR text) { m_sToolTip = text ? text : L""; }

void CControlUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    std::wstring n(name ? name : L"");
    LPCTSTR v = value ? value : L"";
    // Names not listed below are ignored.
    if (n == L"name") SetName(v);
    else if (n == L"pos") {
        RECT rc = uiattr::ParseRect(v);
        // "10,20,110,60" gives a fixed size of 100 x 40.
        SetFixedWidth(rc.right - rc.left);
        SetFixedHeight(rc.bottom - rc.top);
        if (m_bFloat) SetFloatPos(rc);
        else m_rcFloat = rc;
    } else if (n == L"float") {
        SetFloat(uiattr::ParseBool(v));
        // Lets "float" come after "pos": a non-empty stored rectangle becomes the float position.
        if (m_bFloat && (m_rcFloat.right > m_rcFloat.left || m_rcFloat.bottom > m_rcFloat.top)) SetFloatPos(m_rcFloat);
    } else if (n == L"width") SetFixedWidth(uiattr::ParseInt(v));
    else if (n == L"height") SetFixedHeight(uiattr::ParseInt(v));
    else if (n == L"minwidth") SetMinWidth(uiattr::ParseInt(v));
    else if (n == L"maxwidth") SetMaxWidth(uiattr::ParseInt(v));
    else if (n == L"minheight") SetMinHeight(uiattr::ParseInt(v));
    else if (n == L"maxheight") SetMaxHeight(uiattr::ParseInt(v));
    else if (n == L"padding") SetPadding(uiattr::ParseRect(v));
    else if (n == L"bkcolor") SetBkColor(uiattr::ParseColor(v));
    else if (n == L"bkcolor2") SetBkColor2(uiattr::ParseColor(v));
    else if (n == L"bordercolor") SetBorderColor(uiattr::ParseColor(v));
    else if (n == L"bordersize") SetBorderSize(uiattr::ParseInt(v));
    else if (n == L"borderround") SetBorderRound(uiattr::ParseSize(v));
    else if (n == L"bkimage") SetBkImage(v);
    else if (n == L"text") SetText(v);
    else if (n == L"tooltip") SetToolTip(v);
    else if (n == L"visible") SetVisible(uiattr::ParseBool(v));
    else if (n == L"enabled") SetEnabled(uiattr::ParseBool(v));
    else if (n == L"mouse") SetMouseEnabled(uiattr::ParseBool(v));
}

void CControlUI::Event(TEventUI& event)
{
    // The rectangle is brought up to date before any handler reads it.
    SyncPos();
    DoEvent(event);
}

void CControlUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
    case UIEVENT_TIMER:
    case UIEVENT_SETCURSOR:
        // These types concern only the target; every other type is passed to the parent's DoEvent.
        return;  // addressed to this control only
    default:
        break;
    }
    if (m_pParent) m_pParent->DoEvent(event);
}

bool CControlUI::PaintOwnLayers(HDC hDC, const RECT& rcPaint, RECT& visible)
{
    SyncPos();
    // Nothing is drawn when the control lies outside the paint area.
    if (!IntersectRect(&visible, &rcPaint, &m_rcItem)) return false;
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    return true;
}

bool CControlUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    RECT rcTemp;
    // The border is drawn only when the own layers were, and last, on top of them.
    if (PaintOwnLayers(hDC, rcPaint, rcTemp)) PaintBorder(hDC);
    return true;
}

void CControlUI::PaintBkColor(HDC hDC)
{
    if (m_dwBackColor == 0) return;
    // A second colour selects a gradient; otherwise any corner radius selects a rounded fill.
    if (m_dwBackColor2 != 0)
        CRenderEngine::DrawGradient(hDC, m_rcItem, m_dwBackColor, m_dwBackColor2, m_cxyBorderRound);
    else if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0)
        CRenderEngine::DrawRoundColor(hDC, m_rcItem, m_cxyBorderRound, m_dwBackColor);
    else
        CRenderEngine::DrawColor(hDC, m_rcItem, m_dwBackColor);
}

void CControlUI::PaintBkImage(HDC hDC)
{
    if (m_sBkImage.empty()) return;
    DrawImage(hDC, m_sBkImage.c_str());
}

void CControlUI::PaintBorder(HDC hDC)
{
    // Drawn only with a positive size and a non-zero colour.
    if (m_nBorderSize <= 0 || m_dwBorderColor == 0) return;
    CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, m_dwBorderColor, m_cxyBorderRound);
}

bool CControlUI::DrawImage(HDC hDC, LPCTSTR image)
{
    return CRenderEngine::DrawImageString(hDC, m_rcItem, m_rcItem, image);
}

void CControlUI::Invalidate()
{
    // Synced first so the invalidated area is where the control is now; hidden controls cause no
    // repaint.
    SyncPos();
    if (m_pManager && m_bVisible) m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate()
{
    ForgetLayout();
    NeedParentUpdate();
}

void CControlUI::NeedParentUpdate()
{
    // Each ancestor learns which of its direct children lies on the changed path; only after that
    // does the manager schedule layout.
    for (CControlUI* c = this; c->m_pParent; c = c->m_pParent) c->m_pParent->ChildChanged(c);
    if (m_pManager) m_pManager->NeedLayoutOfChanges();
}

CControlUI* CControlUI::FindControlAt(POINT pt)
{
    SyncPos();
    // A hidden control, a point outside or a control whose mouse is disabled gives null; the base
    // control has no children to search.
    if (!m_bVisible || !PtInRect(&m_rcItem, pt)) return nullptr;
    return m_bMouseEnabled ? this : nullptr;
}

void CControlUI::ForEach(void (*fn)(CControlUI*, void*), void* data)
{
    // The base visits only itself.
    fn(this, data);
}
