/*
 * Builds a popup menu window that holds a CListUI of rows, together with the row button used in
 * it. Rows and separators are added in order; height sums their pixel heights and rowTops records
 * each row's offset, so getItemTop can give a row's screen top once popup has fixed position.
 * popup sizes and shifts the window to keep it on the desktop. Focus loss and close both go to
 * dismiss, which hides the window once and calls OnMenuHidden. CommonMenuButton lays out a check
 * mark, label, extra text cells, icons and a count badge, each shown only when asked for.
 */
#include "ui/common/CommonMenuUI.h"

#include "platform/ui/UIList.h"
#include "platform/ui/UIWin32.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonWindowButtons.h"

#include <algorithm>
#include <string>

namespace {

// Pixel sizes for each DPI index, nine entries per table, read through dpiValueAt.
const int kMenuWidth[9] = {208, 255, 302, 342, 382, 422, 462, 502, 542};
const int kRowHeight[9] = {44, 55, 66, 77, 88, 99, 111, 122, 133};
const int kCheckCell[9] = {8, 10, 10, 12, 12, 14, 16, 16, 20};
const int kExplainIcon[9] = {17, 19, 21, 23, 25, 29, 32, 36, 40};
const SIZE kMoreIcon[9] = {{9, 13}, {11, 15}, {13, 17}, {15, 19}, {17, 21}, {19, 23}, {21, 25}, {23, 27}, {26, 31}};
const int kBackupIcon[9] = {18, 20, 22, 26, 28, 30, 32, 36, 40};
const int kBadgeHeight[9] = {14, 16, 18, 20, 22, 26, 28, 30, 36};

// The pixel height of the menu's popup allowance.
constexpr int kPopupAllowance = 6;

// The check mark only shows a state, so its toggle callback does nothing.
void noToggle(void*, bool) {}

}  // namespace

int CommonMenuUI::menuWidth(int i) { return dpiValueAt(kMenuWidth, i); }
int CommonMenuUI::rowHeight(int i) { return dpiValueAt(kRowHeight, i); }

CDuiString CommonMenuUI::GetSkinFile()
{
    return skinFileForDpiIndex(getDpiScaleIndex());
}

CommonMenuUI::CommonMenuUI()
{
    width = menuWidth(getDpiScaleIndex());
    height = 0;
    shown = true;
    Create(nullptr, L"", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 0, 0, 0, 0);
    MakeMenuWindow(GetHWND());
    // The list goes into the skin's "layout" control; if the skin has none, the list is built but
    // never attached.
    auto* root = static_cast<CContainerUI*>(m_pm.FindControl(L"layout"));
    list = new CListUI();
    if (root)
        root->Add(list);
    list->GetHeader()->SetVisible(false);
    list->EnableScrollBar(true, true);
    list->SetInset(MakeRect(1, 1, 1, 1));
    list->SetBkColor(0xFFF0F0F2);
    list->SetBorderColor(0xFFB3B3B3);
    list->SetBorderSize(1);
    skinScrollBars(list);
    // Ends hidden with shown false, so a dismiss before the first popup does nothing.
    shown = false;
    ShowWindow(false);
}

CommonMenuUI::~CommonMenuUI() = default;

void CommonMenuUI::clear()
{
    // Resets height and the row offsets, so the next rows are placed and sized from the top again.
    list->RemoveAll();
    rowTops.clear();
    height = 0;
}

void CommonMenuUI::addItem(CommonMenuButton* row)
{
    if (!row)
        return;
    const int rowH = rowHeight(getDpiScaleIndex());
    row->SetFixedHeight(rowH);
    list->Add(row);
    // The +1 matches the list's 1-pixel top inset. Separators only add to height, so the tops of
    // later rows include them.
    rowTops[row] = height + 1;
    height += rowH;
}

void CommonMenuUI::addSeparator()
{
    auto* holder = new CHorizontalLayoutUI();
    holder->SetFixedHeight(1);
    holder->SetInset(MakeRect(9, 0, 9, 0));
    auto* line = new CControlUI();
    line->SetFixedHeight(1);
    line->SetBkColor(0xFFE0E0E0);
    holder->Add(line);
    list->Add(holder);
    // Only the 1-pixel line counts toward height; the holder's inset affects only its width.
    height += 1;
}

void CommonMenuUI::addSpacedSeparator()
{
    auto* above = new CControlUI();
    above->SetFixedHeight(7);
    list->Add(above);
    addSeparator();
    auto* below = new CControlUI();
    below->SetFixedHeight(7);
    list->Add(below);
    // The two 7-pixel spacers, plus the 1 pixel addSeparator already counted, make 15 pixels.
    height += 14;
}

int CommonMenuUI::getItemTop(CControlUI* row) const
{
    auto it = rowTops.find(row);
    // An unknown row gives the menu's own top; the value only means something after popup has set
    // position.
    return position.y + (it == rowTops.end() ? 0 : it->second);
}

void CommonMenuUI::popup(int x, int y)
{
    // An argument of -1 means the cursor's coordinate. position ends as the window's final origin,
    // which getItemTop uses.
    GetCursorPos(&position);
    if (x == -1)
        x = position.x;
    else
        position.x = x;
    if (y == -1)
        y = position.y;
    else
        position.y = y;

    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    const int dw = desktop.right - desktop.left;
    const int dh = desktop.bottom - desktop.top;

    // Capped so that the window, allowance included, fits on the desktop.
    if (height > dh - kPopupAllowance)
        height = std::max(0, dh - kPopupAllowance);
    // For example, on a 1080-pixel desktop a 2000-pixel list is cut to 1074 and becomes 1080 with
    // the allowance.
    height += kPopupAllowance;

    // A menu that would run off the right or bottom edge opens to the left of or above the point
    // instead: width 208 at x 1800 on a 1920-pixel desktop opens at 1592.
    if (x + width > dw) {
        x -= width;
        position.x = x;
    }
    if (y + height > dh) {
        y -= height;
        position.y = y;
    }
    // Flipping upward can leave y negative; the menu then starts 10 pixels from the top.
    if (y < 0) {
        y = 10;
        // A menu as tall as the desktop starts at its top instead, so no
        // part of it lies below the desktop.
        if (y + height > dh)
            y = std::max(0, dh - height);
        position.y = y;
    }

    MoveWindow(m_hWnd, x, y, width, height, TRUE);
    ShowWindow(true, true);
    shown = true;
}

void CommonMenuUI::dismiss()
{
    if (shown) {
        shown = false;
        ShowWindow(false, true);
        // The shown check makes repeated dismisses, such as a focus loss followed by a close, hide
        // the window and notify only once.
        OnMenuHidden();
    }
}

LRESULT CommonMenuUI::OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    dismiss();
    bHandled = TRUE;
    return 0;
}

LRESULT CommonMenuUI::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    // The window is made once and popped up again and again: a close (the
    // library makes one of Esc, the system one of Alt+F4) dismisses the
    // menu as a click outside it does, and never destroys the window.
    dismiss();
    bHandled = TRUE;
    return 0;
}

CommonMenuButton::CommonMenuButton()
{
    const int index = getDpiScaleIndex();
    auto* row = appendRow(this, {.inset = MakeRect(14, 0, 14, 0), .padding = 8});

    // The check mark reads beside the row's text: its cell is at least two
    // thirds of the text's height (the size table's cell is smaller than
    // that from DPI index 2 on).
    const int text = getTextMeasureWindow()->GetPaintManager().GetFontInfo(2).iSize;
    // (2t + 2) / 3 rounds two thirds of the text height up. For example, at index 0 with a
    // 16-pixel font, max(8, 34 / 3 = 11) gives 11.
    const int m = std::max(dpiValueAt(kCheckCell, index), (text * 2 + 2) / 3);
    auto* checkCell = addCenteredInColumn<CContainerUI>(row, m, m);
    checkMark = new CommonCheckBox();
    checkMark->onToggle = &noToggle;
    checkMark->onToggleContext = nullptr;
    checkMark->setImages(L"png/checkbox_6.png", L"");
    checkMark->setChecked(false);
    checkCell->Add(checkMark);
    // Only the mark is hidden and its cell stays, so labels line up whether a row is checked or
    // not.
    checkMark->SetVisible(false);

    label = addLabel(row, 2, 0xFF1F1C1B, "left");

    const int e = dpiValueAt(kExplainIcon, index);
    explainIcon = addCenteredInColumn<CContainerUI>(row, e, e);
    explainIcon->SetBkImage(L"png/explain_2.png");
    // Optional icons start hidden by hiding their whole column.
    cellOf(explainIcon)->SetVisible(false);

    const SIZE more = dpiValueAt(kMoreIcon, index);
    moreIcon = addCenteredInColumn<CContainerUI>(row, static_cast<int>(more.cx), static_cast<int>(more.cy));
    moreIcon->SetBkImage(L"png/more_2.png");
    cellOf(moreIcon)->SetVisible(false);

    const int b = dpiValueAt(kBackupIcon, index);
    backupIcon = addCenteredInColumn<CContainerUI>(row, b, b);
    backupIcon->SetBkImage(L"png/backup_6.png");
    cellOf(backupIcon)->SetVisible(false);

    badge = addCenteredInColumn<CLabelUI>(row, dpiValueAt(kBadgeHeight, index));
    styleLabel(badge, 7, 0xFFFFFFFF, "center");
    badge->SetAttribute(L"bkimage", L"file='png/background_color_6.png' corner='7,0,7,0'");
    badge->SetAttribute(L"endellipsis", L"true");
    // Starting at zero hides the badge.
    setBadgeCount(0);
}

CLabelUI* CommonMenuButton::addLabelCell(const std::wstring& text)
{
    auto* row = static_cast<CContainerUI*>(label->GetParent());
    auto* cell = new CLabelUI();
    styleLabel(cell, 2, 0xFF868686, "right");
    cell->SetText(text.c_str());
    // After the label and the cells added before this one.
    int at = row->GetItemIndex(label) + 1 + labelCells;
    row->AddAt(cell, at);
    ++labelCells;
    // The cell is fixed at its measured text width.
    cell->SetFixedWidth(getTextMeasureWindow()->measureTextWidth(cell));
    return cell;
}

void CommonMenuButton::setBadgeCount(int64_t n)
{
    CControlUI* cell = cellOf(badge);
    if (n == 0) {
        cell->SetVisible(false);
        return;
    }
    const std::wstring number = std::to_wstring(n);
    // Counts of 10000 and more show as 9999+, while the tooltip keeps the exact number: 12345
    // shows "  9999+  " with the tooltip 12345.
    const std::wstring text = L"  " + (n >= 10000 ? std::wstring(L"9999+") : number) + L"  ";
    badge->SetText(text.c_str());
    badge->SetToolTip(number.c_str());
    const int w = getTextMeasureWindow()->measureTextWidth(badge);
    // Both the minimum and the fixed width are set to the measured text, so the badge column keeps
    // that width.
    cell->SetMinWidth(w);
    cell->SetFixedWidth(w);
    cell->SetVisible(true);
}

void CommonMenuButton::PaintNormal() { SetBkColor(0); }
// Only hover changes the background; this row has no pressed or selected paint of its own.
void CommonMenuButton::PaintHover() { SetBkColor(0xFFE0E0E0); }

void CommonMenuButton::OnMouseEnter()
{
    if (onMouseEnter)
        onMouseEnter(onMouseEnterContext);
}

void CommonMenuButton::OnClick()
{
    // Without onClick, a click on the row does nothing here.
    if (onClick)
        onClick(onClickContext);
}
