/*
 * Connects a CEditUI subclass to the callbacks of the CommonEdit that owns it, and builds the
 * search box around such an edit. CommonEditHelper turns focus changes, Enter, Esc, text edits and
 * the length limit into calls through the owner's function pointers. Its lastText and changed
 * fields record whether the text moved since the last reset, so each commit can say whether there
 * was an edit. CommonSearchUI passes its field's commits on to onSearch and shows the clear
 * button's column only while the field holds text.
 */
#include "ui/common/CommonEdit.h"

#include "platform/ui/UIManager.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonButton.h"

// --- CommonEditHelper ---

CommonEditHelper::CommonEditHelper(CommonEdit* owner_) : owner(owner_) {}
CommonEditHelper::~CommonEditHelper() = default;

void CommonEditHelper::DoEvent(TEventUI& event)
{
    // On focus the field takes the owner's focus colour; on focus loss an empty field goes
    // transparent again, so the placeholder under it shows.
    if (event.Type == UIEVENT_SETFOCUS) {
        SetBkColor(owner->focusBkColor);
    } else if (event.Type == UIEVENT_KILLFOCUS) {
        std::wstring text = GetText();
        if (text.empty()) SetBkColor(0);
        // The focus-loss commit reports whether the text changed since the last reset, and the
        // flag is then reset; Esc clears the flag before the focus loss that follows it.
        if (owner->onCommit) owner->onCommit(text, owner->onCommitContext, changed);
        changed = false;
    }
    CEditUI::DoEvent(event);
}

void CommonEditHelper::OnReturn()
{
    if (owner->onEnter) owner->onEnter();
    // Taking the focus away sends the kill-focus event, so the focus-loss commit, with the real
    // changed flag, runs here after onEnter.
    if (m_pManager) m_pManager->SetFocus(nullptr);
    changed = false;
}

void CommonEditHelper::OnEscape()
{
    // Without onCancel, Esc does nothing and the change flag is kept, so the next focus loss still
    // reports the edit.
    if (!owner->onCancel) return;
    changed = false;
    owner->onCancel(owner->onCommitContext);
}

void CommonEditHelper::OnTextChanged()
{
    std::wstring text = GetText();
    // Only a text that differs from lastText fires the live commit, always with changed false.
    // Without onCommit, nothing is compared and changed is never set.
    if (owner->onCommit && text != lastText) {
        lastText = text;
        changed = true;
        owner->onCommit(text, owner->onCommitContext, false);
    }
    // Both the editor and the placeholder cut long text with an ellipsis, so the tooltips carry
    // the full text.
    SetToolTip(text.c_str());
    owner->placeholder->SetToolTip(text.c_str());
}

void CommonEditHelper::OnMaxChar()
{
    if (owner->onMaxChar) owner->onMaxChar(owner->onMaxCharContext);
}

// --- CommonEdit ---

CommonEdit::CommonEdit()
{
    // The placeholder is added before the editor, so the editor lies over it.
    placeholder = new CLabelUI();
    placeholder->SetAttribute(L"endellipsis", L"true");
    placeholder->SetVisible(true);
    placeholder->SetTextColor(0xFFB3B3B3);
    placeholder->SetFont(2);
    Add(placeholder);
    editor = new CommonEditHelper(this);
    editor->SetAttribute(L"endellipsis", L"true");
    editor->SetVisible(true);
    editor->SetTextColor(0xFF1F1C1B);
    editor->SetFont(2);
    Add(editor);
}

void CommonEdit::setText(const std::wstring& text, const std::wstring& align)
{
    editor->SetText(text.c_str());
    // A non-empty text gets the focus colour, so it covers the placeholder. An empty text goes
    // transparent and clears lastText, so typing the old text again counts as a change.
    if (!text.empty()) {
        editor->SetBkColor(focusBkColor);
    } else {
        editor->SetBkColor(0);
        editor->changed = false;
        editor->lastText.clear();
    }
    editor->SetAttribute(L"align", align.c_str());
    placeholder->SetToolTip(text.c_str());
}

std::wstring CommonEdit::getText() const
{
    return editor->GetText();
}

// --- CommonSearchUI ---

int CommonSearchUI::magnifierSize(int dpiIndex)
{
    // Nine pixel sizes, one for each DPI index, read through dpiValueAt.
    static const int kSize[9] = {20, 24, 28, 32, 34, 36, 40, 44, 50};
    return dpiValueAt(kSize, dpiIndex);
}

int CommonSearchUI::clearButtonSize(int dpiIndex)
{
    static const int kSize[9] = {18, 20, 22, 24, 26, 28, 30, 32, 34};
    return dpiValueAt(kSize, dpiIndex);
}

CommonSearchUI::CommonSearchUI()
{
    const int dpi = getDpiScaleIndex();
    SetChildPadding(3);
    SetInset(MakeRect(10, 0, 10, 0));
    const int i = magnifierSize(dpi);
    auto* magnifier = addCenteredInColumn<CContainerUI>(this, i, i);
    magnifier->SetBkImage(imageDesc(L"png/search_2.png").c_str());

    edit = new CommonEdit();
    Add(edit);
    edit->editor->SetMaxChar(128);
    // Transparent at first and white once focused or filled, so the placeholder shows only while
    // the field is idle and empty.
    edit->focusBkColor = 0xFFFFFFFF;
    edit->editor->SetBkColor(0);
    edit->editor->SetNativeEditBkColor(0xFFFFFFFF);
    edit->onCommit = &CommonSearchUI::onFieldCommit;
    edit->onCommitContext = this;

    const int c = clearButtonSize(dpi);
    clearButton = addCenteredInColumn<CommonIconButton>(this, c, c);
    clearButton->normalImage = L"png/delete_4.png";
    clearButton->hoverImage = L"png/delete_6.png";
    clearButton->pressedImage = L"png/delete_8.png";
    clearButton->PaintNormal();
    clearButton->onClick = &CommonSearchUI::onClearClick;
    clearButton->onClickContext = this;
    // The whole column around the clear button is hidden, because the field starts empty.
    cellOf(clearButton)->SetVisible(false);
}

std::wstring CommonSearchUI::getText() const
{
    return edit->getText();
}

void CommonSearchUI::clear()
{
    edit->setText(L"", L"left");
    cellOf(clearButton)->SetVisible(false);
}

void CommonSearchUI::onFieldCommit(const std::wstring& text, void* context, bool changed)
{
    auto* self = static_cast<CommonSearchUI*>(context);
    // Every commit of the field, live or on focus loss, is passed on with its changed flag, and
    // the clear button's column follows whether any text remains.
    if (self->onSearch) self->onSearch(text, self->onSearchContext, changed);
    cellOf(self->clearButton)->SetVisible(!text.empty());
}

void CommonSearchUI::onClearClick(void* context)
{
    auto* self = static_cast<CommonSearchUI*>(context);
    // setText does not call back, so the search is told here of the emptied text, with changed
    // true.
    self->edit->setText(L"", L"left");
    if (self->onSearch) self->onSearch(L"", self->onSearchContext, true);
    cellOf(self->clearButton)->SetVisible(false);
}
