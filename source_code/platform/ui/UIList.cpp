/*
 * Builds a list control from a header row and a scrollable body of rows, which the list creates as
 * its own first two children. Row operations on CListUI are forwarded to the body, so indices and
 * counts cover rows only. LayoutChildren places the header across the top at a computed height and
 * gives the body the remaining space. Whenever the body scrolls or is repositioned, it copies its
 * horizontal scroll offset to the header, so the header and the rows stay aligned.
 */
#include "platform/ui/UIList.h"

#include "platform/ui/UIManager.h"
#include "platform/ui/UIScrollBar.h"

#include <cwchar>

CListHeaderUI::CListHeaderUI()
{
    // Starts at zero height, which CListUI::LayoutChildren reads as "no fixed height", so the
    // header then takes the height of its tallest visible child.
    SetFixedHeight(0);
}

void* CListHeaderUI::GetInterface(LPCTSTR name)
{
    // Answers to "ListHeader" so that CListUI::Add can recognise header parts; any other name goes
    // to the horizontal layout.
    if (name && std::wcscmp(name, L"ListHeader") == 0) return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CListBodyUI::SetScrollPos(SIZE pos)
{
    // The rows scroll first, and then only their new horizontal offset is copied to the header,
    // whose vertical offset stays zero. The check skips the header call when the offsets already
    // match, e.g. a vertical scroll from (30,0) to (30,120) leaves the header alone.
    CVerticalLayoutUI::SetScrollPos(pos);
    if (m_pHeader) {
        SIZE hp = m_pHeader->GetScrollPos();
        if (hp.cx != m_szScrollPos.cx) m_pHeader->SetScrollPos(MakeSize(m_szScrollPos.cx, 0));
    }
}

void CListBodyUI::SetPos(RECT rc, bool needInvalidate)
{
    // Repeats the header sync after every repositioning, so the header matches the body's offset
    // as it stands after layout, not only after explicit scrolls.
    CVerticalLayoutUI::SetPos(rc, needInvalidate);
    // The header follows the rows horizontally.
    if (m_pHeader && m_pHeader->GetScrollPos().cx != m_szScrollPos.cx)
        m_pHeader->SetScrollPos(MakeSize(m_szScrollPos.cx, 0));
}

CListUI::CListUI()
{
    // The header is placed at index 0 and the body at index 1 through the base class, because this
    // class's own AddAt forwards to the body.
    m_pHeader = new CListHeaderUI();
    m_pList = new CListBodyUI();
    // The body gets the header pointer so its scrolling can move the header horizontally.
    m_pList->SetHeader(m_pHeader);
    CVerticalLayoutUI::AddAt(m_pHeader, 0);
    CVerticalLayoutUI::AddAt(m_pList, 1);
}

void* CListUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"List") == 0) return this;
    return CVerticalLayoutUI::GetInterface(name);
}

// Item access goes to the body, so index 0 is the first row, never the header.
CControlUI* CListUI::GetItemAt(int index) const { return m_pList->GetItemAt(index); }
int CListUI::GetItemIndex(CControlUI* control) const { return m_pList->GetItemIndex(control); }
bool CListUI::SetItemIndex(CControlUI* control, int index) { return m_pList->SetItemIndex(control, index); }
int CListUI::GetCount() const { return m_pList->GetCount(); }

bool CListUI::Add(CControlUI* control)
{
    // Header parts given to the list go to the header.
    if (control && control->GetInterface(L"ListHeader")) return false;
    // Returns false without adding anything for a control that answers to "ListHeader"; every
    // other control, including null, is passed to the body.
    return m_pList->Add(control);
}

// Unlike Add, AddAt and the remove calls make no header check and go straight to the body.
bool CListUI::AddAt(CControlUI* control, int index) { return m_pList->AddAt(control, index); }
bool CListUI::Remove(CControlUI* control, bool doNotDestroy) { return m_pList->Remove(control, doNotDestroy); }
bool CListUI::RemoveAt(int index, bool doNotDestroy) { return m_pList->RemoveAt(index, doNotDestroy); }
int CListUI::RemoveEach(const std::vector<CControlUI*>& controls) { return m_pList->RemoveEach(controls); }
void CListUI::RemoveAll() { m_pList->RemoveAll(); }

void CListUI::EnableScrollBar(bool enableVertical, bool enableHorizontal)
{
    m_pList->EnableScrollBar(enableVertical, enableHorizontal);
}

CScrollBarUI* CListUI::GetVerticalScrollBar() const { return m_pList->GetVerticalScrollBar(); }
CScrollBarUI* CListUI::GetHorizontalScrollBar() const { return m_pList->GetHorizontalScrollBar(); }

void CListUI::SetScrollPos(SIZE pos) { m_pList->SetScrollPos(pos); }

void CListUI::SetChildPadding(int padding) { m_pList->SetChildPadding(padding); }

void CListUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    // A null name becomes empty, matches no key and falls through to the base class. For "header",
    // any value other than "hidden", null included, shows the header.
    std::wstring n(name ? name : L"");
    // For the scroll bar keys the other axis keeps its state, read from whether that scroll bar
    // exists, because EnableScrollBar sets both axes at once.
    if (n == L"header") m_pHeader->SetVisible(std::wstring(value ? value : L"") != L"hidden");
    else if (n == L"vscrollbar") EnableScrollBar(uiattr::ParseBool(value), GetHorizontalScrollBar() != nullptr);
    else if (n == L"hscrollbar") EnableScrollBar(GetVerticalScrollBar() != nullptr, uiattr::ParseBool(value));
    else if (n == L"childpadding" || n == L"itempadding") SetChildPadding(uiattr::ParseInt(value));
    else CVerticalLayoutUI::SetAttribute(name, value);
}

SIZE CListUI::LayoutChildren(const RECT& rc)
{
    // The header height is its fixed height when that is positive, otherwise the largest fixed
    // height among its visible children; e.g. visible children of 24 and 30 plus a hidden one of
    // 40 give 30. A hidden header adds nothing and is not positioned.
    long headerH = 0;
    if (m_pHeader->IsVisible()) {
        headerH = m_pHeader->GetFixedHeight();
        if (headerH <= 0) {
            for (int i = 0; i < m_pHeader->GetCount(); ++i) {
                CControlUI* c = m_pHeader->GetItemAt(i);
                if (c->IsVisible() && c->GetFixedHeight() > headerH) headerH = c->GetFixedHeight();
            }
        }
        m_pHeader->SetPos(MakeRect(rc.left, rc.top, rc.right, rc.top + headerH), false);
    }
    // The body takes everything from the header's bottom down; e.g. rc from top 0 to bottom 400
    // with a header of 30 gives the body 30 to 400.
    m_pList->SetPos(MakeRect(rc.left, rc.top + headerH, rc.right, rc.bottom), false);
    // Reports the whole given rectangle as used, whatever the rows' total height, since the body
    // scrolls its own content.
    return MakeSize(rc.right - rc.left, rc.bottom - rc.top);
}
