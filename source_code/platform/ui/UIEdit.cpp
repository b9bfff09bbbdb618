/*
 * Implements an edit control that paints its text as a label until it gets the focus, then lays a
 * QLineEdit over its text area. OpenOverlay copies font, length limit, text, echo mode, read-only,
 * digit filter, alignment and colors onto that edit. While it is open, the setters forward to it
 * and GetText reads it. CloseOverlay copies the text back and defers deleting the widget. The
 * edit's signals and keys come back through the Overlay methods, which run the virtual hooks
 * inside the paint manager's dispatch. CRichEditUI wraps text to its client width, scrolls it
 * vertically and paints it clipped.
 */
#include "platform/ui/UIEdit.h"

#include "platform/ui/UIHost.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIScrollBar.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <cwchar>

// The native edit laid over a focused CEditUI. Every key it gets stays
// with it: nothing typed here reaches the window's key rules.
class UIEditOverlay : public QLineEdit {
public:
    // Each side clears its pointer to the other (Detach here, OverlayGone on the control), so
    // neither is left pointing at a deleted object.
    UIEditOverlay(CEditUI* owner, QWidget* parent) : QLineEdit(parent), m_owner(owner) {}
    ~UIEditOverlay() override
    {
        // Deleted with its window while still open.
        if (m_owner) m_owner->OverlayGone();
    }
    void Detach() { m_owner = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Typing means a printable character without Ctrl or Alt; Ctrl+A is not typing.
        bool typing = !e->text().isEmpty() && e->text().at(0).isPrint() &&
                      !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        // Reported only when the key would insert into a full field. With a selection the key
        // replaces text, so it does not count. The key still goes on to QLineEdit.
        if (typing && m_owner && !hasSelectedText() && text().size() >= maxLength()) {
            m_owner->OverlayMaxChar();
        }
        if (e->key() == Qt::Key_Escape && m_owner) {
            // The handler may close this overlay: it is deleted later.
            m_owner->OverlayEscape();
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
        // Accepted after QLineEdit has handled it, so no key propagates to the host window.
        e->accept();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        QLineEdit::keyReleaseEvent(e);
        e->accept();
    }

private:
    CEditUI* m_owner;
};

namespace {
QString CssColor(DWORD c)
{
    // The DWORD is ARGB: 0x80FF0000 gives rgba(255,0,0,0.502).
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg((c >> 16) & 0xFF)
        .arg((c >> 8) & 0xFF)
        .arg(c & 0xFF)
        .arg(((c >> 24) & 0xFF) / 255.0, 0, 'f', 3);
}
}  // namespace

CEditUI::CEditUI()
{
    // Single line, vertically centred, with 4 pixels of padding left and right.
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER;
    m_rcTextPadding = MakeRect(4, 0, 4, 0);
}

CEditUI::~CEditUI()
{
    CloseOverlay();
}

void* CEditUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"Edit") == 0) return this;
    return CLabelUI::GetInterface(name);
}

void CEditUI::SetText(LPCTSTR text)
{
    // A null pointer becomes empty text.
    m_sText = text ? text : L"";
    // setText does not emit textEdited, so this never fires OnTextChanged.
    if (m_pOverlay) m_pOverlay->setText(uiqt::ToQ(m_sText));
    Invalidate();
}

CDuiString CEditUI::GetText() const
{
    // While editing, the overlay holds the live text; m_sText catches up on each edit and on
    // close.
    if (m_pOverlay) return CDuiString(uiqt::FromQ(m_pOverlay->text()));
    return m_sText;
}

void CEditUI::SetMaxChar(UINT max)
{
    m_uMaxChar = max;
    if (m_pOverlay) m_pOverlay->setMaxLength(static_cast<int>(max));
}

void CEditUI::SetPasswordMode(bool password)
{
    m_bPasswordMode = password;
    if (m_pOverlay) m_pOverlay->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    Invalidate();
}

void CEditUI::SetNumberOnly(bool numberOnly)
{
    m_bNumberOnly = numberOnly;
    if (m_pOverlay)
        m_pOverlay->setValidator(numberOnly ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pOverlay) : nullptr);
}

void CEditUI::SetReadOnly(bool readOnly)
{
    m_bReadOnly = readOnly;
    if (m_pOverlay) m_pOverlay->setReadOnly(readOnly);
}

void CEditUI::SetNativeEditBkColor(DWORD color)
{
    m_dwEditBkColor = color;
    if (m_pOverlay)
        m_pOverlay->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:none;padding:0px;}")
                                      .arg(CssColor(m_dwEditBkColor), CssColor(m_dwTextColor ? m_dwTextColor : 0xFF000000)));
}

void CEditUI::SetSelAll()
{
    // Without an overlay the request waits for OpenOverlay, which consumes it.
    if (m_pOverlay) m_pOverlay->selectAll();
    else m_bSelAllOnOpen = true;
}

void CEditUI::SetEnabled(bool enabled)
{
    CLabelUI::SetEnabled(enabled);
    // Closing copies the typed text back before the control is disabled.
    if (!enabled) CloseOverlay();
}

void CEditUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    std::wstring n(name ? name : L"");
    if (n == L"maxchar") SetMaxChar(static_cast<UINT>(uiattr::ParseInt(value)));
    else if (n == L"password") SetPasswordMode(uiattr::ParseBool(value));
    else if (n == L"numberonly") SetNumberOnly(uiattr::ParseBool(value));
    else if (n == L"readonly") SetReadOnly(uiattr::ParseBool(value));
    else if (n == L"nativebkcolor") SetNativeEditBkColor(uiattr::ParseColor(value));
    else CLabelUI::SetAttribute(name, value);
}

static QRect OverlayRect(const RECT& item, const RECT& pad, int border)
{
    RECT rc = item;
    rc.left += pad.left + border;
    rc.right -= pad.right + border;
    rc.top += pad.top + border;
    rc.bottom -= pad.bottom + border;
    // Clamped so that an item narrower than its padding and border gives an empty rect, not a
    // negative one. A 6-pixel item with 4-pixel pads gives left 4 and right 2, clamped to 4.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return uiqt::Rect(rc);
}

void CEditUI::SetPos(RECT rc, bool needInvalidate)
{
    CLabelUI::SetPos(rc, needInvalidate);
    // Keeps the edit over the text area when layout moves the control.
    if (m_pOverlay) m_pOverlay->setGeometry(OverlayRect(m_rcItem, m_rcTextPadding, m_nBorderSize));
}

void CEditUI::SetVisible(bool visible)
{
    CLabelUI::SetVisible(visible);
    if (!visible) CloseOverlay();
}

void CEditUI::OpenOverlay()
{
    // At most one overlay, and none without a manager or when the control is disabled or hidden.
    if (m_pOverlay || !m_pManager || !IsEnabledInTree() || !IsVisible()) return;
    UIHostWidget* host = m_pManager->GetHost();
    if (!host) return;
    // Layout is updated first so m_rcItem is current for the geometry below.
    m_pManager->UpdateLayout();
    // A child of the host widget, so it is deleted with the window; its destructor then calls
    // OverlayGone.
    auto* ov = new UIEditOverlay(this, host);
    m_pOverlay = ov;
    ov->setFrame(false);
    ov->setFont(uiqt::Font(m_pManager->GetFontInfo(m_iFont)));
    ov->setMaxLength(static_cast<int>(m_uMaxChar));
    ov->setText(uiqt::ToQ(m_sText));
    ov->setEchoMode(m_bPasswordMode ? QLineEdit::Password : QLineEdit::Normal);
    ov->setReadOnly(m_bReadOnly);
    if (m_bNumberOnly) ov->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ov));
    Qt::Alignment align = Qt::AlignVCenter;
    if (m_uTextStyle & DT_CENTER) align |= Qt::AlignHCenter;
    else if (m_uTextStyle & DT_RIGHT) align |= Qt::AlignRight;
    else align |= Qt::AlignLeft;
    ov->setAlignment(align);
    // Called after m_pOverlay is set, so the stylesheet reaches the new edit.
    SetNativeEditBkColor(m_dwEditBkColor);
    ov->setGeometry(OverlayRect(m_rcItem, m_rcTextPadding, m_nBorderSize));
    // The overlay is the connection context, so both connections end when it is deleted.
    QObject::connect(ov, &QLineEdit::textEdited, ov, [this](const QString& t) { OverlayTextEdited(uiqt::FromQ(t)); });
    QObject::connect(ov, &QLineEdit::returnPressed, ov, [this]() { OverlayReturn(); });
    ov->show();
    ov->setFocus(Qt::OtherFocusReason);
    // The caret goes to the end without a selection unless SetSelAll asked for all text; the
    // request is used only once.
    if (m_bSelAllOnOpen) ov->selectAll();
    else ov->end(false);
    m_bSelAllOnOpen = false;
    Invalidate();
}

void CEditUI::CloseOverlay()
{
    if (!m_pOverlay) return;
    UIEditOverlay* ov = m_pOverlay;
    // Cleared first, so a re-entrant SetText or CloseOverlay leaves the closing edit alone.
    m_pOverlay = nullptr;
    m_sText = uiqt::FromQ(ov->text());
    // Detached so the deferred destructor never calls back into this control, which may already be
    // gone, since the destructor of CEditUI also runs here.
    ov->Detach();
    QObject::disconnect(ov, nullptr, ov, nullptr);
    // Read before hide, which takes focus away. The focus then returns to the host so its keys
    // work again.
    bool hadFocus = ov->hasFocus();
    QWidget* host = ov->parentWidget();
    ov->hide();
    // Deferred because this can run inside the edit's own key handler.
    ov->deleteLater();
    if (hadFocus && host) host->setFocus(Qt::OtherFocusReason);
    Invalidate();
}

void CEditUI::OverlayTextEdited(const std::wstring& text)
{
    // Stored before the hook runs, so m_sText is current inside it.
    m_sText = text;
    DispatchHook(&CEditUI::OnTextChanged);
}

void CEditUI::OverlayReturn() { DispatchHook(&CEditUI::OnReturn); }

void CEditUI::OverlayEscape() { DispatchHook(&CEditUI::OnEscape); }

void CEditUI::OverlayMaxChar() { DispatchHook(&CEditUI::OnMaxChar); }

void CEditUI::DispatchHook(void (CEditUI::*hook)())
{
    CPaintManagerUI* pm = m_pManager;
    if (pm) pm->EnterDispatch();
    (this->*hook)();
    if (pm) pm->LeaveDispatch();
}

void CEditUI::DoEvent(TEventUI& event)
{
    // Focus opens the edit and losing it closes it; the label's handling follows in both cases.
    if (event.Type == UIEVENT_SETFOCUS) OpenOverlay();
    else if (event.Type == UIEVENT_KILLFOCUS) CloseOverlay();
    CLabelUI::DoEvent(event);
}

void CEditUI::PaintText(HDC hDC)
{
    // Nothing is painted while the edit is up, since it draws the text itself, or when the text is
    // empty.
    if (m_pOverlay || m_sText.empty()) return;
    if (!m_bPasswordMode) {
        CLabelUI::PaintText(hDC);
        return;
    }
    CDuiString saved = m_sText;
    // Masks the password with one bullet per character, then restores the real text after
    // painting.
    m_sText = CDuiString(std::wstring(saved.size(), L'\x25CF'));
    CLabelUI::PaintText(hDC);
    m_sText = saved;
}

// --- CRichEditUI ---

CRichEditUI::CRichEditUI()
{
    // Vertical scrollbar only.
    EnableScrollBar(true, false);
}

void* CRichEditUI::GetInterface(LPCTSTR name)
{
    if (name && std::wcscmp(name, L"RichEdit") == 0) return this;
    return CContainerUI::GetInterface(name);
}

void CRichEditUI::SetText(LPCTSTR text)
{
    m_sText = text ? text : L"";
    // New text scrolls back to the top.
    m_szScrollPos = SIZE();
    NeedUpdate();
}

void CRichEditUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    std::wstring n(name ? name : L"");
    if (n == L"font") SetFont(uiattr::ParseInt(value));
    else if (n == L"textcolor") SetTextColor(uiattr::ParseColor(value));
    else if (n == L"readonly") SetReadOnly(uiattr::ParseBool(value));
    else CContainerUI::SetAttribute(name, value);
}

void CRichEditUI::SetPos(RECT rc, bool needInvalidate)
{
    CControlUI::SetPos(rc, needInvalidate);
    const RECT rcInset = InnerRect();
    // Each pass measures the wrapped height at the current client width. A second pass is made
    // because the first may have changed that width by showing or hiding the scrollbar.
    // ProcessScrollBar returning false ends the loop early.
    for (int pass = 0; pass < 2; ++pass) {
        RECT client = GetClientRect();
        SIZE ts = CRenderEngine::GetTextSize(nullptr, m_pManager, m_sText.c_str(), m_iFont, DT_WORDBREAK,
                                             static_cast<int>(client.right - client.left));
        if (!ProcessScrollBar(rcInset, 0, static_cast<int>(ts.cy))) break;
    }
}

bool CRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    RECT rcTemp;
    // Outside the area to paint nothing is drawn, yet true is returned.
    if (!IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return true;
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    RECT client = GetClientRect();
    RECT clip;
    if (IntersectRect(&clip, &client, &rcTemp) && hDC && hDC->painter) {
        hDC->painter->save();
        hDC->painter->setClipRect(uiqt::Rect(clip), Qt::IntersectClip);
        RECT textRc = client;
        // Shifted up by the scroll offset: a scroll of 40 starts drawing at client.top - 40, and
        // the clip hides what lies above.
        textRc.top -= m_szScrollPos.cy;
        // Given an effectively unbounded bottom so the text is never cut by its rect; only the
        // clip limits drawing.
        textRc.bottom = textRc.top + 1000000;
        CRenderEngine::DrawText(hDC, m_pManager, textRc, m_sText.c_str(), m_dwTextColor, m_iFont, DT_WORDBREAK);
        hDC->painter->restore();
    }
    // The scrollbar is painted over the text, and the border last of all.
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->DoPaint(hDC, rcTemp);
    PaintBorder(hDC);
    return true;
}
