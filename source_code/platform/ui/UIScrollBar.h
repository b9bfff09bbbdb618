// CScrollBarUI: the scroll bar of a container. Its owner sets the range and
// reads the position; the bar handles thumb drags, the two line buttons and
// paging clicks on the track.
#pragma once

#include "platform/ui/UIControl.h"

class CContainerUI;

// Holds a range and a position that stays within it, plus the rectangles of the last layout.
class CScrollBarUI : public CControlUI {
public:
    CScrollBarUI();

    LPCTSTR GetClass() const override { return L"ScrollBar"; }
    void* GetInterface(LPCTSTR name) override;

    CContainerUI* GetOwner() const { return m_pOwner; }
    // The owner is not owned here. When it is null, the position changes only inside the bar.
    void SetOwner(CContainerUI* owner) { m_pOwner = owner; }
    bool IsHorizontal() const { return m_bHorizontal; }
    void SetHorizontal(bool horizontal = true);
    int GetScrollRange() const { return m_nRange; }
    void SetScrollRange(int range);
    int GetScrollPos() const { return m_nScrollPos; }
    // Clamped to [0, range]. Only DoEvent passes the new position on to the owner.
    void SetScrollPos(int pos);
    int GetLineSize() const { return m_nLineSize; }
    // Zero or negative sizes become 1, so the line buttons always move the position.
    void SetLineSize(int size) { m_nLineSize = size > 0 ? size : 1; }

    // No relayout happens here; the change takes effect at the next SetPos or position change.
    void SetShowButton1(bool show) { m_bShowButton1 = show; }
    void SetShowButton2(bool show) { m_bShowButton2 = show; }
    bool GetShowButton1() const { return m_bShowButton1; }
    bool GetShowButton2() const { return m_bShowButton2; }
    // A null image is stored as an empty description.
    void SetButton1NormalImage(LPCTSTR image) { m_sButton1Normal = image ? image : L""; }
    void SetButton1PushedImage(LPCTSTR image) { m_sButton1Pushed = image ? image : L""; }
    void SetButton2NormalImage(LPCTSTR image) { m_sButton2Normal = image ? image : L""; }
    void SetButton2PushedImage(LPCTSTR image) { m_sButton2Pushed = image ? image : L""; }
    void SetThumbNormalImage(LPCTSTR image) { m_sThumbNormal = image ? image : L""; }
    void SetThumbHotImage(LPCTSTR image) { m_sThumbHot = image ? image : L""; }
    void SetThumbPushedImage(LPCTSTR image) { m_sThumbPushed = image ? image : L""; }
    void SetBkNormalImage(LPCTSTR image) { m_sBkNormal = image ? image : L""; }
    const CDuiString& GetThumbNormalImage() const { return m_sThumbNormal; }

    // Rectangles of the last layout (client coordinates).
    const RECT& GetThumbRect() const { return m_rcThumb; }
    const RECT& GetButton1Rect() const { return m_rcButton1; }
    const RECT& GetButton2Rect() const { return m_rcButton2; }

    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;

private:
    void ApplyToOwner();
    void LayoutParts();

    CContainerUI* m_pOwner = nullptr;
    bool m_bHorizontal = false;
    // The position stays within 0 and this range.
    int m_nRange = 100;
    int m_nScrollPos = 0;
    int m_nLineSize = 40;
    bool m_bShowButton1 = false;
    bool m_bShowButton2 = false;
    // Filled in by LayoutParts; DoEvent hit-tests them and DoPaint draws into them.
    RECT m_rcButton1, m_rcButton2, m_rcThumb;
    // Set when a button is pressed and cleared when it is released; DoPaint picks the pushed
    // images from it.
    int m_nPressed = 0;  // 1 button1, 2 button2, 3 thumb
    POINT m_ptDragStart;
    // The position when the drag started. Each move is computed from it, so rounding does not
    // build up.
    int m_nDragStartPos = 0;
    CDuiString m_sButton1Normal, m_sButton1Pushed, m_sButton2Normal, m_sButton2Pushed;
    CDuiString m_sThumbNormal, m_sThumbHot, m_sThumbPushed, m_sBkNormal;
};
