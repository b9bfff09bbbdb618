// CListUI: a vertical list of arbitrary controls under an optional header.
// The rows live in a scrollable body; a row wider than the view scrolls
// horizontally and the header scrolls with it.
#pragma once

#include "platform/ui/UIContainer.h"

class CListHeaderUI : public CHorizontalLayoutUI {
public:
    CListHeaderUI();
    LPCTSTR GetClass() const override { return L"ListHeader"; }
    void* GetInterface(LPCTSTR name) override;
};

class CListBodyUI : public CVerticalLayoutUI {
public:
    LPCTSTR GetClass() const override { return L"ListBody"; }
    void SetScrollPos(SIZE pos) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetHeader(CListHeaderUI* header) { m_pHeader = header; }

private:
    CListHeaderUI* m_pHeader = nullptr;
};

class CListUI : public CVerticalLayoutUI {
public:
    CListUI();
    LPCTSTR GetClass() const override { return L"List"; }
    void* GetInterface(LPCTSTR name) override;

    CListHeaderUI* GetHeader() const { return m_pHeader; }
    CListBodyUI* GetList() const { return m_pList; }

    // Rows (the body's children).
    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int index) override;
    int GetCount() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    int RemoveEach(const std::vector<CControlUI*>& controls) override;
    void RemoveAll() override;

    void EnableScrollBar(bool enableVertical = true, bool enableHorizontal = false) override;
    void SetScrollPos(SIZE pos) override;
    // Child padding between rows.
    void SetChildPadding(int padding) override;
    CScrollBarUI* GetVerticalScrollBar() const override;
    CScrollBarUI* GetHorizontalScrollBar() const override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

protected:
    // Header on top (its fixed height, else its tallest child), rows below.
    SIZE LayoutChildren(const RECT& rc) override;

private:
    CListHeaderUI* m_pHeader = nullptr;
    CListBodyUI* m_pList = nullptr;
};
