// Small pieces the popup menus of the file side share: making a row,
// hiding a menu from one of its rows, and reading back what a menu holds.
#pragma once

#include "ui/common/CommonMenuUI.h"

#include <list>
#include <string>

// A row with its text and click handler; the row itself is the click
// context.
CommonMenuButton* newMenuRow(const wchar_t* text, void (*onClick)(void*));

// Hides the menu as a row does: the shown flag goes first, so the menu's
// focus-loss hook does not run.
void hideMenuWindow(CommonMenuUI& menu);

// The rows of the menu in order: a row's text, "-" for a separator and "="
// for a spaced separator.
std::list<std::wstring> menuRowTexts(const CommonMenuUI& menu);

// The row of the menu whose text is `text`, or null.
CommonMenuButton* findMenuRow(const CommonMenuUI& menu, const std::wstring& text);
