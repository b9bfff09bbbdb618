/*
 * Passes each SystemClipboard call straight to the control library's clipboard functions. Only
 * readFiles adapts the result: it moves the file list out and always reports a drop effect.
 */
#include "ui_routines/DesktopClipboard.h"

#include "platform/ui/UIClipboard.h"

bool DesktopClipboard::writeText(const std::wstring& text) { return SetClipboardText(text); }
bool DesktopClipboard::readText(std::wstring& out) { return GetClipboardText(out); }

bool DesktopClipboard::readFiles(std::vector<std::wstring>& paths, bool& hasDropEffect)
{
    ClipboardFiles files;
    if (!GetClipboardFiles(files)) return false;
    paths = std::move(files.paths);
    hasDropEffect = true;
    return true;
}

void DesktopClipboard::clear() { EmptyClipboard(); }
