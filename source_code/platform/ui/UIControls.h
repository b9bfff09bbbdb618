// Text and button controls: CLabelUI (single line, vertically centred,
// elided), CTextUI (multi-line, wrapped, top-left), CButtonUI (state images)
// and COptionUI (a selectable button; used as the invisible hit proxy of
// clickable widgets, so it is transparent to the mouse by default).
#pragma once

#include "platform/ui/UIControl.h"

class CLabelUI : public CControlUI {
public:
    CLabelUI();
    LPCTSTR GetClass() const override { return L"Label"; }
    void* GetInterface(LPCTSTR name) override;

    void SetFont(int index);
    int GetFont() const { return m_iFont; }
    void SetTextColor(DWORD color);
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetDisabledTextColor(DWORD color) { m_dwDisabledTextColor = color; Invalidate(); }
    void SetTextStyle(UINT style);
    UINT GetTextStyle() const { return m_uTextStyle; }
    void SetTextPadding(RECT rc);
    const RECT& GetTextPadding() const { return m_rcTextPadding; }
    // Text size with this label's font (needs a manager).
    SIZE GetTextSize() const;

    SIZE EstimateSize(SIZE available) override;
    // "font", "textcolor", "disabledtextcolor", "align" (left, center,
    // right, top, bottom, vcenter), "valign", "endellipsis", "textpadding",
    // "wordbreak".
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void PaintText(HDC hDC) override;

protected:
    int m_iFont = -1;
    DWORD m_dwTextColor = 0;
    DWORD m_dwDisabledTextColor = 0;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding;
};

class CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCTSTR GetClass() const override { return L"Text"; }
    void* GetInterface(LPCTSTR name) override;
    // Height of the wrapped text at the given width.
    SIZE EstimateSize(SIZE available) override;
};

// Callback of a button click: the button and the owner's user word.
typedef void (*ButtonClickFn)(CControlUI* sender, void* context);

class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    LPCTSTR GetClass() const override { return L"Button"; }
    void* GetInterface(LPCTSTR name) override;

    void SetNormalImage(LPCTSTR image);
    void SetHotImage(LPCTSTR image);
    void SetPushedImage(LPCTSTR image);
    void SetDisabledImage(LPCTSTR image);
    const CDuiString& GetNormalImage() const { return m_sNormalImage; }
    void SetHotBkColor(DWORD color) { m_dwHotBkColor = color; }
    void SetHotTextColor(DWORD color) { m_dwHotTextColor = color; }
    void SetPushedTextColor(DWORD color) { m_dwPushedTextColor = color; }
    bool IsHot() const { return m_bHot; }
    bool IsPushed() const { return m_bPushed; }
    // Called on a click (press and release inside the button).
    void SetClickHandler(ButtonClickFn fn, void* context) { m_onClick = fn; m_onClickContext = context; }
    virtual bool Activate();

    // "normalimage", "hotimage", "pushedimage", "disabledimage",
    // "hotbkcolor", "hottextcolor", "pushedtextcolor".
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    void EnabledInTreeChanged() override;

    CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sDisabledImage;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    bool m_bHot = false;
    bool m_bPushed = false;
    ButtonClickFn m_onClick = nullptr;
    void* m_onClickContext = nullptr;
};

class COptionUI : public CButtonUI {
public:
    COptionUI();
    LPCTSTR GetClass() const override { return L"Option"; }
    void* GetInterface(LPCTSTR name) override;
    bool IsSelected() const { return m_bSelected; }
    virtual void Selected(bool selected);
    void SetSelectedImage(LPCTSTR image) { m_sSelectedImage = image ? image : L""; Invalidate(); }
    bool Activate() override;
    // "selected", "selectedimage".
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void PaintStatusImage(HDC hDC) override;

protected:
    bool m_bSelected = false;
    CDuiString m_sSelectedImage;
};
