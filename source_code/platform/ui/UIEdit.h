// CEditUI: a single-line text field. While it has the focus, a native line
// edit lies over the control and takes the keyboard (caret, selection,
// clipboard, input methods); keys typed there never reach the window's key
// rules. Three virtual hooks report Enter, every user change of the text
// and a keystroke refused because the field is full.
// CRichEditUI: read-only multi-line text that wraps and scrolls.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"

class UIEditOverlay;

class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;
    LPCTSTR GetClass() const override { return L"Edit"; }
    void* GetInterface(LPCTSTR name) override;

    void SetText(LPCTSTR text) override;
    CDuiString GetText() const override;
    void SetMaxChar(UINT max);
    UINT GetMaxChar() const { return m_uMaxChar; }
    void SetPasswordMode(bool password);
    bool IsPasswordMode() const { return m_bPasswordMode; }
    void SetNumberOnly(bool numberOnly);
    bool IsNumberOnly() const { return m_bNumberOnly; }
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetNativeEditBkColor(DWORD color);
    DWORD GetNativeEditBkColor() const { return m_dwEditBkColor; }
    // Selects all text (now when the native edit is up, else when it opens).
    void SetSelAll();
    void SetEnabled(bool enabled = true) override;
    bool IsKeyboardFocusable() const override { return IsEnabledInTree(); }
    // True while the native edit lies over the control.
    bool IsEditing() const { return m_pOverlay != nullptr; }

    // Hooks called by the native edit.
    virtual void OnReturn() {}
    // Esc in the open edit (the key stays with the edit either way).
    virtual void OnEscape() {}
    virtual void OnTextChanged() {}
    virtual void OnMaxChar() {}

    // "maxchar", "password", "numberonly", "readonly", "nativebkcolor".
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void DoEvent(TEventUI& event) override;
    void PaintText(HDC hDC) override;

    // Library internal: the native edit reports to the control.
    void OverlayTextEdited(const std::wstring& text);
    void OverlayReturn();
    void OverlayEscape();
    void OverlayMaxChar();
    void OverlayGone() { m_pOverlay = nullptr; }

private:
    void OpenOverlay();
    void CloseOverlay();
    // Runs one of the hooks above inside the manager's dispatch (the
    // manager as it was before the hook ran ends it).
    void DispatchHook(void (CEditUI::*hook)());

    UINT m_uMaxChar = 255;
    bool m_bPasswordMode = false;
    bool m_bNumberOnly = false;
    bool m_bReadOnly = false;
    bool m_bSelAllOnOpen = false;
    DWORD m_dwEditBkColor = 0xFFFFFFFF;
    UIEditOverlay* m_pOverlay = nullptr;
};

class CRichEditUI : public CContainerUI {
public:
    CRichEditUI();
    LPCTSTR GetClass() const override { return L"RichEdit"; }
    void* GetInterface(LPCTSTR name) override;
    void SetFont(int index) { m_iFont = index; NeedUpdate(); }
    int GetFont() const { return m_iFont; }
    void SetTextColor(DWORD color) { m_dwTextColor = color; Invalidate(); }
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetReadOnly(bool) {}
    void SetText(LPCTSTR text) override;
    // "font", "textcolor", "readonly", "vscrollbar".
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;

private:
    int m_iFont = -1;
    DWORD m_dwTextColor = 0xFF000000;
};
