// The low-level keyboard hook of the process: Ctrl+V pressed while a
// file-manager folder is in front downloads the items selected in the
// client into that folder. Here the hook is an event filter on the
// application, so it sees the keys of the client's own windows; no file
// manager tells which folder it shows, so the paste ends at that test and
// the key always goes on to its target (the hook never swallows a key).
#pragma once

#include "helper/tasks/TaskRecords.h"

#include <string>

// Virtual-key codes of the left and right Control and Shift keys.
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;

// The hook procedure: `keyDown` says whether the key went down (else up).
// Returns what the next hook would, here always 0: the key goes on.
int keyboardHookProc(int code, bool keyDown, int vkCode);

// Installs the hook on the application (once); removed with it.
void installKeyboardHook();

// Tests replace where the hook looks for the folder in front and how it
// posts its download job; null restores the system's.
struct KeyboardHookSeams {
    bool (*explorerFolder)(std::wstring& folder) = nullptr;
    void (*post)(int taskId, TaskPayload& payload) = nullptr;
};
void SetKeyboardHookSeams(const KeyboardHookSeams& seams);
// The Ctrl state the hook keeps (tests).
bool KeyboardHookCtrlDown();
