/*
 * Builds the card shown for one backup task and the icon-and-text buttons on it. Every size comes
 * from a nine-row table indexed by the DPI scale index. The card is a vertical stack: a name row,
 * two caption-and-path rows, a stretching spacer, then a right-aligned button row. Each button
 * repaints its icon and label for the normal, hover and pressed states. A click calls a plain
 * function pointer with an int argument, which the tasks window sets to the task id, and both card
 * actions open a confirmation through the shared tasks confirm host.
 */
#include "backup/BackupTaskDetail.h"
#include "backup/BackupServices.h"

#include "backup/BackupUi.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/StrongHintUI.h"

#include <algorithm>

int BackupTaskButton::dpiIndex = 0;
int BackupTaskDetail::dpiIndex = 1;

namespace {

constexpr DWORD kDetailText = 0xFF1F1C1B;

struct CardSizes {
    int bottomInset, nameGap, pathRow, pathGap, buttonRow, icon;
};
constexpr CardSizes kCardSizes[9] = {
    {24, 22, 21, 16, 32, 18}, {31, 28, 26, 20, 40, 20}, {39, 34, 32, 24, 48, 22},
    {46, 40, 38, 28, 56, 24}, {54, 46, 46, 32, 64, 26}, {62, 52, 54, 36, 72, 28},
    {70, 58, 60, 40, 80, 30}, {78, 66, 66, 44, 88, 32}, {86, 72, 72, 48, 96, 34},
};

const CardSizes& cardSizes(int index) { return dpiValueAt(kCardSizes, index); }

}  // namespace

BackupTaskButton::BackupTaskButton()
{
    // The static index is read only while it is still 0. Every button therefore keeps the scale
    // seen by the first one, even after later cards read a new index.
    if (dpiIndex == 0) dpiIndex = getDpiScaleIndex();
    const int s = cardSizes(dpiIndex).icon;
    auto* row = new CHorizontalLayoutUI();
    row->SetChildPadding(8);
    Add(row);
    icon = addCenteredInColumn<CContainerUI>(row, s, s);
    label = addCenteredInColumn<CLabelUI>(row, s + 2);
    styleLabel(label, 2, kDetailText, "left");
}

BackupTaskButton::~BackupTaskButton() = default;

void BackupTaskButton::PaintNormal()
{
    // Each paint state swaps the icon image and recolours the label, so the three image paths must
    // be set before the first PaintNormal, as addButton does.
    icon->SetBkImage(imageDesc(normalImage).c_str());
    styleLabel(label, 2, kDetailText, "left");
}

void BackupTaskButton::PaintHover()
{
    icon->SetBkImage(imageDesc(hoverImage).c_str());
    styleLabel(label, 2, 0xFFD5995C, "left");
}

void BackupTaskButton::PaintPressed()
{
    icon->SetBkImage(imageDesc(pressedImage).c_str());
    styleLabel(label, 2, 0xFFB67F47, "left");
}

void BackupTaskButton::OnClick()
{
    // With no handler set, a click does nothing.
    if (onClick) onClick(onClickArg);
}

BackupTaskButton* createBackupTaskButton(CContainerUI* row)
{
    auto* column = new CVerticalLayoutUI();
    row->Add(column);
    auto* button = new BackupTaskButton();
    column->Add(button);
    // The column pointer is stored in the tag so the owner can later reach the cell that holds the
    // button and give it a width.
    button->SetTag(reinterpret_cast<UINT_PTR>(static_cast<CControlUI*>(column)));
    return button;
}

BackupTaskDetail::BackupTaskDetail()
{
    // Read again for every card, so a card built after a scale change uses the new table row.
    dpiIndex = getDpiScaleIndex();
    const CardSizes& s = cardSizes(dpiIndex);
    // The left, top and right insets are fixed; only the bottom follows the table, for example 24
    // at index 0 and 86 at index 8.
    SetInset(MakeRect(28, 26, 28, s.bottomInset));
    SetAttribute(L"bkimage", L"file='png/background_color_7.png' corner='10,10,10,10'");
    SetBorderRound(MakeSize(8, 8));
    buildNameRow();
    addSpacer(this, s.nameGap);
    buildPathRows();
    // This spacer takes up the spare height and pushes the button row to the bottom of the card.
    Add(newSpacer());
    buildButtonRow();
}

BackupTaskDetail::~BackupTaskDetail() = default;

void BackupTaskDetail::buildNameRow()
{
    auto* row = appendRow(this, {.height = 28, .padding = 11});
    auto* icon = new CContainerUI();
    icon->SetFixedWidth(28);
    icon->SetFixedHeight(28);
    icon->SetBkImage(imageDesc(L"png/folder_4.png").c_str());
    row->Add(icon);
    nameLabel = addLabel(row, 8, kDetailText, "left");
}

void BackupTaskDetail::buildPathRows()
{
    const CardSizes& s = cardSizes(dpiIndex);
    // The caption label is fitted to its own text, so the path label gets the rest of the row.
    auto pathRow = [&](const wchar_t* caption, CLabelUI*& captionLabel, CLabelUI*& value) {
        auto* row = appendRow(this, {.height = s.pathRow, .padding = 15});
        captionLabel = addLabel(row, 2, kDetailText, "left", caption);
        fitLabelWidth(captionLabel);
        value = addLabel(row, 2, kDetailText, "left");
    };
    pathRow(L"源目录:", sourceCaption, sourceLabel);
    addSpacer(this, s.pathGap);
    pathRow(L"备份到:", destinationCaption, destinationLabel);
}

BackupTaskButton* BackupTaskDetail::addButton(CContainerUI* row, const std::wstring& text, const wchar_t* normal,
                                              const wchar_t* hover, const wchar_t* pressed)
{
    BackupTaskButton* button = createBackupTaskButton(row);
    button->label->SetText(text.c_str());
    button->normalImage = normal;
    button->hoverImage = hover;
    button->pressedImage = pressed;
    button->PaintNormal();
    // The label's own width plus the icon and the gap before it, so the
    // text is never cut whatever the DPI.
    const int iconAndGap = std::max(26, cardSizes(dpiIndex).icon + 8);
    // Worked at index 0: the icon is 18, so iconAndGap is max(26, 26) = 26. A label measuring 60
    // gives a column 86 wide, and the label is set back to 60; the other 26 are the icon plus the
    // button row's 8-unit child padding.
    const int width = getTextMeasureWindow()->measureTextWidth(button->label) + iconAndGap;
    button->label->SetFixedWidth(width - cardSizes(dpiIndex).icon - 8);
    cellOf(button)->SetFixedWidth(width);
    return button;
}

void BackupTaskDetail::buildButtonRow()
{
    const CardSizes& s = cardSizes(dpiIndex);
    auto* row = appendRow(this, {.height = s.buttonRow, .padding = 8});
    // The leading spacer pushes both buttons to the right edge.
    row->Add(newSpacer());
    rebackupButton = addButton(row, L"重新备份", L"png/refresh_10.png", L"png/refresh_12.png", L"png/refresh_14.png");
    auto* gap = new CControlUI();
    // The gap between the two buttons uses the row height as its width, for example 32 at index 0.
    gap->SetFixedWidth(s.buttonRow);
    row->Add(gap);
    deleteButton = addButton(row, L"删除", L"png/remove_2.png", L"png/remove_4.png", L"png/remove_6.png");
}

void BackupTaskDetail::setSourceText(const std::wstring& localPath)
{
    // The folder name drops trailing separators, while the path in brackets is shown exactly as
    // passed. The tooltip carries the same text.
    const std::wstring text = backupui::localFolderName(localPath) + L" (" + localPath + L")";
    sourceLabel->SetText(text.c_str());
    sourceLabel->SetToolTip(text.c_str());
}

void BackupTaskDetail::setDestinationText(const std::wstring& text)
{
    destinationLabel->SetText(text.c_str());
    destinationLabel->SetToolTip(text.c_str());
}

void BackupTaskDetail::onRebackupClicked(int backupId)
{
    // Only shows the confirmation; the rescan itself is posted by the host's rescanBackupTask when
    // the box is confirmed.
    StrongHintUI::getInstance()->showRebackup(
        BackupTasksConfirmHost(), backupId, L"将重新扫描已选目录是否还有未上传的文件，已备份的文件不会被重复上传");
}

void BackupTaskDetail::onDeleteClicked(int backupId)
{
    // Deletion is likewise left to the host's deleteBackupTask once the box is confirmed.
    StrongHintUI::getInstance()->showDeleteBackupTask(BackupTasksConfirmHost(), backupId, L"确定删除该任务吗？已备份的文件不会被删除");
}
