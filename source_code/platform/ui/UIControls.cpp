/*
 * Implements four controls layered by inheritance: a label that paints padded text, a wrapping
 * text control, a button that tracks hover and press from tree events, and a selectable option
 * built on the button. Each setter stores its value and calls Invalidate so the next paint uses
 * it. SetAttribute matches the names it knows and hands every other name to the base class. A
 * click is a press inside the item rect followed by a release inside it; the release runs Activate
 * and so the click handler, and the option then flips its selection. Painting picks the image and
 * text color from the disabled, pushed and hot states, in that order of priority.
 */
#include "platform/ui/UIControls.h"

#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"

#include <cwchar>

// --- CLabelUI ---

CLabelUI::CLabelUI() = default;

void* CLabelUI::GetInterface(LPCTSTR name)
{
    // Each class answers its own interface name and defers the rest to its base, so asking a
    // COptionUI for "Label" still returns it.
    if (name && std::wcscmp(name, L"Label") == 0) return this;
    return CControlUI::GetInterface(name);
}

void CLabelUI::SetFont(int index) { m_iFont = index; Invalidate(); }
void CLabelUI::SetTextColor(DWORD color) { m_dwTextColor = color; Invalidate(); }
void CLabelUI::SetTextStyle(UINT style) { m_uTextStyle = style; Invalidate(); }
void CLabelUI::SetTextPadding(RECT rc) { m_rcTextPadding = rc; Invalidate(); }

SIZE CLabelUI::GetTextSize() const
{
    // Word breaking is masked out, so the size is that of the text laid on one line even when the
    // style wraps.
    return CRenderEngine::GetTextSize(nullptr, m_pManager, m_sText.c_str(), m_iFont, m_uTextStyle & ~DT_WORDBREAK);
}

SIZE CLabelUI::EstimateSize(SIZE available)
{
    return CControlUI::EstimateSize(available);
}

void CLabelUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    std::wstring n(name ? name : L"");
    std::wstring v(value ? value : L"");
    // A null name becomes "" here, matches no key and is passed on unchanged to the base.
    if (n == L"font") SetFont(uiattr::ParseInt(value));
    else if (n == L"textcolor") SetTextColor(uiattr::ParseColor(value));
    else if (n == L"disabledtextcolor") SetDisabledTextColor(uiattr::ParseColor(value));
    else if (n == L"align") {
        // Horizontal bits are cleared first so an earlier align does not linger; "left" sets
        // nothing because DT_LEFT is 0. Vertical bits stay unless a vertical word appears.
        // Example: "center bottom" on 0x24 (DT_VCENTER|DT_SINGLELINE) gives 0x25, then (0x25 &
        // ~0x04) | 0x08 = 0x29.
        UINT s = m_uTextStyle & ~(DT_CENTER | DT_RIGHT);
        if (v.find(L"center") != std::wstring::npos) s |= DT_CENTER;
        else if (v.find(L"right") != std::wstring::npos) s |= DT_RIGHT;
        if (v.find(L"top") != std::wstring::npos) s &= ~(DT_VCENTER | DT_BOTTOM);
        if (v.find(L"bottom") != std::wstring::npos) s = (s & ~DT_VCENTER) | DT_BOTTOM;
        // Tested last, so vcenter wins over bottom when both appear.
        if (v.find(L"vcenter") != std::wstring::npos) s = (s & ~DT_BOTTOM) | DT_VCENTER;
        SetTextStyle(s);
    } else if (n == L"valign") {
        // Unlike align, valign compares whole values; "top" or any other value leaves the text
        // top-aligned.
        UINT s = m_uTextStyle & ~(DT_VCENTER | DT_BOTTOM);
        if (v == L"center" || v == L"vcenter") s |= DT_VCENTER;
        else if (v == L"bottom") s |= DT_BOTTOM;
        SetTextStyle(s);
    } else if (n == L"endellipsis") {
        SetTextStyle(uiattr::ParseBool(value) ? (m_uTextStyle | DT_END_ELLIPSIS) : (m_uTextStyle & ~DT_END_ELLIPSIS));
    } else if (n == L"wordbreak") {
        UINT s = m_uTextStyle;
        // Wrapping and single-line are kept exclusive: turning one on turns the other off.
        if (uiattr::ParseBool(value)) s = (s | DT_WORDBREAK) & ~DT_SINGLELINE;
        else s = (s & ~DT_WORDBREAK) | DT_SINGLELINE;
        SetTextStyle(s);
    } else if (n == L"textpadding") SetTextPadding(uiattr::ParseRect(value));
    else CControlUI::SetAttribute(name, value);
}

void CLabelUI::PaintText(HDC hDC)
{
    if (m_sText.empty()) return;
    // The padding is inset from the item rect. Example: item (0,0,100,30) with padding (4,2,4,2)
    // draws in (4,2,96,28).
    RECT rc = m_rcItem;
    rc.left += m_rcTextPadding.left;
    rc.top += m_rcTextPadding.top;
    rc.right -= m_rcTextPadding.right;
    rc.bottom -= m_rcTextPadding.bottom;
    DWORD color = m_dwTextColor;
    // A zero disabled color counts as unset: the control's own color wins, then the manager's
    // default, then a fixed color when there is no manager.
    if (!IsEnabled()) color = m_dwDisabledTextColor ? m_dwDisabledTextColor : (m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA);
    CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText.c_str(), color, m_iFont, m_uTextStyle);
}

// --- CTextUI ---

CTextUI::CTextUI()
{
    // Replaces the inherited style outright, dropping DT_VCENTER and DT_SINGLELINE, so the text
    // wraps from the top-left.
    m_uTextStyle = DT_WORDBREAK;
}

void* CTextUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"Text") == 0) return this;
    return CLabelUI::GetInterface(name);
}

SIZE CTextUI::EstimateSize(SIZE available)
{
    return CLabelUI::EstimateSize(available);
}

// --- CButtonUI ---

CButtonUI::CButtonUI()
{
    // Single line, centred both ways.
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

void* CButtonUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"Button") == 0) return this;
    return CLabelUI::GetInterface(name);
}

// A null image clears the slot.
void CButtonUI::SetNormalImage(LPCTSTR image) { m_sNormalImage = image ? image : L""; Invalidate(); }
void CButtonUI::SetHotImage(LPCTSTR image) { m_sHotImage = image ? image : L""; Invalidate(); }
void CButtonUI::SetPushedImage(LPCTSTR image) { m_sPushedImage = image ? image : L""; Invalidate(); }
void CButtonUI::SetDisabledImage(LPCTSTR image) { m_sDisabledImage = image ? image : L""; Invalidate(); }

bool CButtonUI::Activate()
{
    // The tree-wide enabled state is checked, so a button inside a disabled container does not
    // fire; false tells overrides to skip their own action.
    if (!IsVisible() || !IsEnabledInTree()) return false;
    if (m_onClick) m_onClick(this, m_onClickContext);
    return true;
}

void CButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    std::wstring n(name ? name : L"");
    if (n == L"normalimage") SetNormalImage(value);
    else if (n == L"hotimage") SetHotImage(value);
    else if (n == L"pushedimage") SetPushedImage(value);
    else if (n == L"disabledimage") SetDisabledImage(value);
    else if (n == L"hotbkcolor") SetHotBkColor(uiattr::ParseColor(value));
    else if (n == L"hottextcolor") SetHotTextColor(uiattr::ParseColor(value));
    else if (n == L"pushedtextcolor") SetPushedTextColor(uiattr::ParseColor(value));
    else CLabelUI::SetAttribute(name, value);
}

void CButtonUI::DoEvent(TEventUI& event)
{
    if (IsEnabledInTree()) {
        switch (event.Type) {
        case UIEVENT_MOUSEENTER:
            m_bHot = true;
            Invalidate();
            break;
        case UIEVENT_MOUSELEAVE:
            m_bHot = false;
            Invalidate();
            break;
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            // A press counts only inside the item rect; a double click presses like a single
            // press, so a quick second click still completes.
            if (PtInRect(&m_rcItem, event.ptMouse)) {
                m_bPushed = true;
                Invalidate();
            }
            break;
        case UIEVENT_MOUSEMOVE:
            break;
        case UIEVENT_BUTTONUP:
            // Activation needs a recorded press and a release inside the rect, so moving out
            // before release cancels the click. The pushed state is cleared and repainted before
            // the handler runs.
            if (m_bPushed) {
                m_bPushed = false;
                Invalidate();
                if (PtInRect(&m_rcItem, event.ptMouse)) {
                    // The click handler may remove this button; the tree
                    // destroys removed controls only after the event.
                    Activate();
                }
            }
            break;
        default:
            break;
        }
    }
    // Every event, including those handled above and those arriving while disabled, still reaches
    // the label's base handling.
    CLabelUI::DoEvent(event);
}

void CButtonUI::EnabledInTreeChanged()
{
    // Disabled, the button shows neither hover nor press; enabled again
    // under the pointer, it is hot at once.
    m_bPushed = false;
    m_bHot = IsEnabledInTree() && m_pManager && CPaintManagerUI::IsInSubtree(m_pManager->GetHover(), this);
    Invalidate();
}

void CButtonUI::PaintStatusImage(HDC hDC)
{
    const CDuiString* img = &m_sNormalImage;
    // Image priority is disabled, pushed, hot, normal; a state with no image of its own falls back
    // to the next one. The hot background fill is drawn beneath any image.
    if (!IsEnabledInTree() && !m_sDisabledImage.empty()) img = &m_sDisabledImage;
    else if (m_bPushed && !m_sPushedImage.empty()) img = &m_sPushedImage;
    else if (m_bHot && !m_sHotImage.empty()) img = &m_sHotImage;
    if (m_bHot && m_dwHotBkColor) CRenderEngine::DrawColor(hDC, m_rcItem, m_dwHotBkColor);
    if (!img->empty()) DrawImage(hDC, img->c_str());
}

void CButtonUI::PaintText(HDC hDC)
{
    // The state color is swapped in only for the base paint and restored after, so m_dwTextColor
    // keeps the color that was set.
    DWORD saved = m_dwTextColor;
    if (m_bPushed && m_dwPushedTextColor) m_dwTextColor = m_dwPushedTextColor;
    else if (m_bHot && m_dwHotTextColor) m_dwTextColor = m_dwHotTextColor;
    CLabelUI::PaintText(hDC);
    m_dwTextColor = saved;
}

// --- COptionUI ---

COptionUI::COptionUI()
{
    // Used as the invisible hit proxy of clickable widgets: the mouse goes
    // to what lies under it (SetMouseEnabled(true) to make it a real button).
    m_bMouseEnabled = false;
}

void* COptionUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"Option") == 0) return this;
    return CButtonUI::GetInterface(name);
}

void COptionUI::Selected(bool selected)
{
    // Returns early when unchanged, so there is no redundant repaint.
    if (m_bSelected == selected) return;
    m_bSelected = selected;
    Invalidate();
}

bool COptionUI::Activate()
{
    // Toggles only when the button part fired; the click handler runs before the flip and so sees
    // the old selection.
    if (!CButtonUI::Activate()) return false;
    Selected(!m_bSelected);
    return true;
}

void COptionUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    std::wstring n(name ? name : L"");
    if (n == L"selected") Selected(uiattr::ParseBool(value));
    else if (n == L"selectedimage") SetSelectedImage(value);
    else CButtonUI::SetAttribute(name, value);
}

void COptionUI::PaintStatusImage(HDC hDC)
{
    // A selected option with a selected image draws only that, skipping the hot fill and the state
    // images.
    if (m_bSelected && !m_sSelectedImage.empty()) {
        DrawImage(hDC, m_sSelectedImage.c_str());
        return;
    }
    CButtonUI::PaintStatusImage(hDC);
}
