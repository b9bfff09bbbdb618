// BrowseListItem: the content of one tile of the browse views: a picture
// with a status badge above the item's name, and the edit that renames the
// item in place.
#pragma once

#include "ui/base/ButtonBaseUI.h"

#include <string>

class CommonButton;
class CommonEdit;
class CommonImage;

class BrowseListItem : public ButtonBaseUI {
public:
    BrowseListItem();
    ~BrowseListItem() override;

    // Item id of a file (empty for labels and folders).
    std::wstring fileId;
    // Item id of a label or folder (empty for files).
    std::wstring labelIdOrPath;
    // The name keeps its extension on rename.
    bool isFile = false;

    CommonImage* picture = nullptr;
    CControlUI* badge = nullptr;
    CommonButton* nameButton = nullptr;
    CommonEdit* nameEdit = nullptr;

    void setName(const std::wstring& name);
    std::wstring getName() const;
    void setPicture(const std::wstring& path);
    // Hides the name and opens the edit on it (without the extension of a
    // file name), focused with its whole text selected.
    void startRename();
    bool isRenaming() const;

    // The edit's commit callback (context: the item).
    static void onRenameEdited(const std::wstring& text, void* context, bool changed);
    // The edit's cancel callback (Esc): the name comes back, nothing is sent.
    static void onRenameCancelled(void* context);

private:
    // The name button back in place of the edit.
    void endRename();
    std::wstring name_;  // as the device has it (the button shows it made visible)

public:
    struct Sizes {
        int side, badge, nameWidth, nameHeight;
    };
    static Sizes sizesFor(int dpiIndex);
};

// The error toast of a name edit that reached its longest length.
void showNameTooLong(void* context);
