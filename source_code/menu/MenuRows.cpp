/*
 * Makes menu rows and reads a menu's contents back by walking its list control and telling items
 * apart by type. A CommonMenuButton is a row, any other container is a separator line, and any
 * remaining item is a spacer.
 */
#include "menu/MenuRows.h"

#include "platform/ui/UIList.h"

CommonMenuButton* newMenuRow(const wchar_t* text, void (*onClick)(void*))
{
    auto* row = new CommonMenuButton();
    row->label->SetText(text);
    row->onClick = onClick;
    // The row is its own click context, so a handler can cast the void* back to the row that was
    // pressed.
    row->onClickContext = row;
    return row;
}

void hideMenuWindow(CommonMenuUI& menu)
{
    menu.shown = false;
    menu.ShowWindow(false, false);
}

std::list<std::wstring> menuRowTexts(const CommonMenuUI& menu)
{
    std::list<std::wstring> texts;
    if (!menu.list) return texts;
    // A spaced separator is a spacer, the line and another spacer.
    bool leadingSpacer = false;
    bool trailingSpacerDue = false;
    for (int i = 0; i < menu.list->GetCount(); ++i) {
        CControlUI* item = menu.list->GetItemAt(i);
        // The row test comes first, so a row is never counted as a separator line.
        if (auto* row = dynamic_cast<CommonMenuButton*>(item)) {
            texts.push_back(row->label->GetText());
            leadingSpacer = trailingSpacerDue = false;
        } else if (dynamic_cast<CContainerUI*>(item)) {
            texts.push_back(leadingSpacer ? L"=" : L"-");
            trailingSpacerDue = leadingSpacer;
            leadingSpacer = false;
        } else if (trailingSpacerDue) {
            trailingSpacerDue = false;
        } else {
            leadingSpacer = true;
        }
    }
    return texts;
}

CommonMenuButton* findMenuRow(const CommonMenuUI& menu, const std::wstring& text)
{
    if (!menu.list) return nullptr;
    // When two rows share a text, the first one in list order is returned.
    for (int i = 0; i < menu.list->GetCount(); ++i)
        if (auto* row = dynamic_cast<CommonMenuButton*>(menu.list->GetItemAt(i)))
            if (text == row->label->GetText()) return row;
    return nullptr;
}
