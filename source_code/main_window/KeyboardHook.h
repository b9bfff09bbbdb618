// The low-level keyboard hook of the process: Ctrl+V pressed while a
// file-manager folder is in front downloads the items selected in the
// client into that folder. Here the hook is an event filter on the
// application, so it sees the keys of the client's own windows; no file
// manager tells which folder it shows, so the paste ends at that test and
// the key always goes on to its target (the hook never swallows a key).
#pragma once

#include "results/TaskRecords.h"

#include <string>

// Virtual-key codes of the left and right Control and Shift keys.
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;

// What the hook asks outside the client: the folder the file manager in
// front shows, and where its download job goes.
class KeyboardHookHost {
public:
    // False when no file manager's folder is in front (or none is known).
    virtual bool folderInFront(std::wstring& folder) = 0;
    // Posts the download job (TASK_ADD_DOWNLOAD).
    virtual void postDownload(TaskPayload& payload) = 0;

protected:
    ~KeyboardHookHost() = default;
};
// The system's: the desktop's answer and the process's task engine.
KeyboardHookHost& SystemKeyboardHookHost();

// The hook procedure: `keyDown` says whether the key went down (else up).
// Returns what the next hook would, here always 0: the key goes on.
int keyboardHookProc(KeyboardHookHost& host, int code, bool keyDown, int vkCode);

// Installs the hook on the application (once); removed with it. `host`
// lives as long as the application.
void installKeyboardHook(KeyboardHookHost& host = SystemKeyboardHookHost());

// The Ctrl state the hook keeps (tests).
bool KeyboardHookCtrlDown();
