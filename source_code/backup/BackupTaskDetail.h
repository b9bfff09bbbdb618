// One card of the backup tasks window: the folder name, where the task
// backs up from and to, and the buttons 重新备份 and 删除 (each asks for a
// confirmation first). BackupTaskButton is the icon-and-text button of the
// card.
#pragma once

#include "ui/base/ButtonBaseUI.h"

#include <string>

class BackupTaskButton : public ButtonBaseUI {
public:
    BackupTaskButton();
    ~BackupTaskButton() override;

    CControlUI* icon = nullptr;
    CLabelUI* label = nullptr;
    std::wstring normalImage;
    std::wstring hoverImage;
    std::wstring pressedImage;
    int onClickArg = -1;
    void (*onClick)(int arg) = nullptr;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void OnClick() override;

    // The DPI index copy taken when the first button was made.
    static int dpiIndex;
};

// A new button in a new column appended to row; the column is the
// button's tag (its owner sets the width on the column).
BackupTaskButton* createBackupTaskButton(CContainerUI* row);

class BackupTaskDetail : public CVerticalLayoutUI {
public:
    BackupTaskDetail();
    ~BackupTaskDetail() override;

    CLabelUI* nameLabel = nullptr;
    CLabelUI* sourceCaption = nullptr;
    CLabelUI* destinationCaption = nullptr;
    CLabelUI* sourceLabel = nullptr;
    CLabelUI* destinationLabel = nullptr;
    BackupTaskButton* rebackupButton = nullptr;
    BackupTaskButton* deleteButton = nullptr;

    // "name (full path)" as text and tooltip of the source label.
    void setSourceText(const std::wstring& localPath);
    void setDestinationText(const std::wstring& text);

    // The card buttons: confirm, then scan the task again or delete it.
    static void onRebackupClicked(int backupId);
    static void onDeleteClicked(int backupId);

    static int dpiIndex;

private:
    void buildNameRow();
    void buildPathRows();
    void buildButtonRow();
    BackupTaskButton* addButton(CContainerUI* row, const std::wstring& text, const wchar_t* normal,
                                const wchar_t* hover, const wchar_t* pressed);
};
