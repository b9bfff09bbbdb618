#pragma once
// The save window's destination tree and its device rows, as the tests of
// the tree and of the window look them up.

#include <string>

#include "save/NasTreeUI.h"
#include "save/SaveWindow.h"

inline NasTreeUI* tree() { return SaveWindow::getInstance()->tree; }

inline CommonTreeItem* deviceRow(const std::string& id)
{
    CommonTreeItem* row = nullptr;
    return tree()->deviceItems.findValue(id, row) ? row : nullptr;
}
