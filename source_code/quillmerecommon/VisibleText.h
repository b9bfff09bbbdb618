#pragma once
// Names from outside shown and stored so that what they hold stays visible.

#include <string>

// The text with every character that would be invisible, break the line or
// reorder the text around it made visible: C0 controls and DEL as their
// control pictures (U+2400 ...), C1 controls, line and paragraph separators
// and the bidirectional marks, embeddings, overrides and isolates as
// "<U+XXXX>". "lbl\u202Egnp.exe" reads "lbl<U+202E>gnp.exe", not "lblexe.png".
std::wstring VisibleText(const std::wstring& text);

// True for a character that `VisibleText` replaces.
bool IsHiddenCharacter(wchar_t c);

// A name for a local file: each control character (C0, DEL, C1) replaced by
// "_", the rest kept.
std::wstring LocalFileNameOf(const std::wstring& name);
