// CommonMenuUI: the base of every popup menu: a borderless menu window
// holding one list of rows and separators, popped up at the cursor or a point
// and kept on the desktop, hidden by a press outside it, Esc, or another
// window of the program brought forward (see MakeMenuWindow).
// CommonMenuButton: one row (check mark, text, three optional icons and a
// count badge).
#pragma once

#include "platform/ui/UIWindow.h"
#include "ui/base/ButtonBaseUI.h"

#include <cstdint>
#include <map>

class CListUI;
class CommonCheckBox;

class CommonMenuUI : public WindowImplBase {
public:
    CommonMenuUI();
    ~CommonMenuUI() override;

    int width = 0;
    // Running total of the content height.
    int height = 0;
    std::map<CControlUI*, int> rowTops;
    POINT position;
    bool shown = false;
    CListUI* list = nullptr;

    // Called after the menu hid itself (a press outside, Esc, a focus loss).
    virtual void OnMenuHidden() {}

    void clear();
    void addItem(class CommonMenuButton* row);
    void addSeparator();
    void addSpacedSeparator();
    // Screen y of the row's top edge after the last popup.
    int getItemTop(CControlUI* row) const;
    // Shows the menu with its top-left at (x, y); -1 takes the cursor's.
    void popup(int x, int y);

    // Sizes by DPI index.
    static int menuWidth(int dpiIndex);
    static int rowHeight(int dpiIndex);

    LPCTSTR GetWindowClassName() const override { return L"CommonMenuUI"; }
    CDuiString GetSkinFolder() override { return L"res/"; }
    CDuiString GetSkinFile() override;
    LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // Esc and every other close hide the menu as a focus loss does.
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    // Hides a shown menu and calls OnMenuHidden.
    void dismiss();
};

class CommonMenuButton : public ButtonBaseUI {
public:
    CommonMenuButton();

    CommonCheckBox* checkMark = nullptr;
    CLabelUI* label = nullptr;
    CControlUI* explainIcon = nullptr;
    CControlUI* moreIcon = nullptr;
    CControlUI* backupIcon = nullptr;
    CLabelUI* badge = nullptr;
    void (*onClick)(void* context) = nullptr;
    void* onClickContext = nullptr;
    void (*onMouseEnter)(void* context) = nullptr;
    void* onMouseEnterContext = nullptr;

    // 0 hides the badge; otherwise "  n  " ("  9999+  " from 10000 on).
    void setBadgeCount(int64_t n);
    // Adds a second text to the row, right after the label (for example a
    // key or a size): font 2, grey, as wide as its text. Returns the label
    // so the owner can change or hide it; each call adds one more cell.
    CLabelUI* addLabelCell(const std::wstring& text);

    void PaintNormal() override;
    void PaintHover() override;
    void OnMouseEnter() override;
    void OnClick() override;

private:
    int labelCells = 0;  // cells added by addLabelCell
};
