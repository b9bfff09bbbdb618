// The system clipboard (UI thread). Text is plain text (the client's item
// list travels as compact JSON text); a file list travels as
// text/uri-list plus x-special/gnome-copied-files, which also carries
// whether the files were cut or copied.
#pragma once

#include <string>
#include <vector>

bool SetClipboardText(const std::wstring& text);
// False when the clipboard holds no text.
bool GetClipboardText(std::wstring& out);

struct ClipboardFiles {
    std::vector<std::wstring> paths;  // local paths
    bool cut = false;                 // cut (move) rather than copy
};
bool SetClipboardFiles(const ClipboardFiles& files);
// False when the clipboard holds no local files.
bool GetClipboardFiles(ClipboardFiles& out);
void EmptyClipboard();

