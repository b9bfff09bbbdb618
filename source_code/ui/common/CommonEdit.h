// CommonEdit: the single-line text field with a grey placeholder under the
// editor and three callbacks (commit on every change and on focus loss,
// Enter, input refused at the maximum length). CommonSearchUI: magnifier,
// field of at most 128 characters and a clear button shown only while there
// is text.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIEdit.h"

#include <string>

class CommonEdit;
class CommonIconButton;

class CommonEditHelper : public CEditUI {
public:
    explicit CommonEditHelper(CommonEdit* owner);
    ~CommonEditHelper() override;

    CommonEdit* owner = nullptr;
    std::wstring lastText;
    bool changed = false;

    void DoEvent(TEventUI& event) override;
    void OnReturn() override;
    void OnEscape() override;
    void OnTextChanged() override;
    void OnMaxChar() override;
};

class CommonEdit : public CContainerUI {
public:
    CommonEdit();

    DWORD focusBkColor = 0;
    void (*onCommit)(const std::wstring& text, void* context, bool changed) = nullptr;
    void* onCommitContext = nullptr;
    void (*onEnter)() = nullptr;
    // Esc: the edit is given up. Called with onCommitContext; nothing is
    // committed for it (the focus loss that follows reports "unchanged").
    void (*onCancel)(void* context) = nullptr;
    void (*onMaxChar)(void* context) = nullptr;
    void* onMaxCharContext = nullptr;
    CommonEditHelper* editor = nullptr;
    CLabelUI* placeholder = nullptr;

    // Sets the text without calling back; an empty text also resets the
    // change tracking.
    void setText(const std::wstring& text, const std::wstring& align);
    std::wstring getText() const;
};

class CommonSearchUI : public CHorizontalLayoutUI {
public:
    CommonSearchUI();

    CommonEdit* edit = nullptr;
    CommonIconButton* clearButton = nullptr;
    void (*onSearch)(const std::wstring& text, void* context, bool changed) = nullptr;
    void* onSearchContext = nullptr;

    std::wstring getText() const;
    // Empties the field and hides the clear button, without calling back.
    void clear();

    // Sizes by DPI index 1..9.
    static int magnifierSize(int dpiIndex);
    static int clearButtonSize(int dpiIndex);

private:
    static void onFieldCommit(const std::wstring& text, void* context, bool changed);
    static void onClearClick(void* context);
};
