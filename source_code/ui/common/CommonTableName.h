// CommonTableName: the name cell of a table row: file-type icon with an
// optional status badge, the name, and an inline rename that by default
// edits the name without its extension.
#pragma once

#include "ui/base/ButtonBaseUI.h"

#include <string>

class CommonButton;
class CommonEdit;
class CommonImage;

// Longest new name the rename edit takes.
constexpr int COMMON_EDIT_RENAME_MAX_CHARS = 64;

// A hidden inline rename edit of at most that many characters: a commit
// goes to onCommit, Esc to onCancel, both with context.
CommonEdit* newRenameEdit(void (*onCommit)(const std::wstring& text, void* context, bool changed),
                          void (*onCancel)(void* context), void* context);

class CommonTableName : public ButtonBaseUI {
public:
    CommonTableName();

    CContainerUI* iconCell = nullptr;
    CommonImage* icon = nullptr;
    CControlUI* badge = nullptr;
    CommonButton* nameButton = nullptr;
    CommonEdit* renameEdit = nullptr;
    void (*onRenamed)(const std::wstring& newName, void* context) = nullptr;
    void* onRenamedContext = nullptr;
    bool keepExtension = true;

    void setName(const std::wstring& name, bool keepExtension);
    const std::wstring& getName() const { return m_name; }
    void setBadgeVisible(bool visible);
    void setBadgeImage(const std::wstring& path);
    // Hides the name and opens the focused rename edit.
    void beginRename();
    bool isRenaming() const { return m_renaming; }

    // The edit's commit callback.
    static void onRenameCommit(const std::wstring& text, void* cell, bool changed);
    // Esc: the rename ends with the old name shown and nothing reported.
    static void onRenameCancel(void* cell);

    // Icon and badge sizes by DPI index.
    static int iconSize(int dpiIndex);
    static int badgeSize(int dpiIndex);

private:
    void endRename();
    void showName(const std::wstring& name);

    std::wstring m_name;
    bool m_renaming = false;
};
