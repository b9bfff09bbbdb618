#pragma once
// The seam between the engine (no Qt) and the windows: the four places where
// engine code needs a window, called through this small table of functions
// (and a fifth slot for the tests' toast recorder).
// The shell's start-up fills it (StartResultDispatcher, shell/ShellStart.cpp);
// tests fill it with recorders. Every slot has a default that works without
// windows. Results do not go through here: the engine and the store are made
// with a result sink (ResultKind.h).

#include <string>

struct BrowseLocation;

struct UiHooks {
    // The client's message box (any thread): shown on the UI thread over the
    // window the user is in. Null: the text is only logged.
    void (*messageBox)(const std::wstring& text, const std::wstring& caption) = nullptr;
    // Where the user is in the browse views (the navigator's current place;
    // empty off the UI thread). Null: an empty location.
    void (*navigatorGetCurrentLocation)(BrowseLocation& out) = nullptr;
    // Loads a prepared stream into the player window the user opened. Null:
    // false (no player window).
    bool (*videoPlayerInitNetMedia)(const std::string& url) = nullptr;
    // Removes a backed-up folder's mark (the backup windows). Null: the
    // engine deletes the folder's plain-file "desktop.ini".
    void (*clearBackupFolderMark)(const std::wstring& folder) = nullptr;
    // Takes each toast the engine raises (UiWeakHintShow) in place of its
    // post. Never filled by the program: the tests count every toast here,
    // which the engine's toast queue would coalesce. Null: posted.
    void (*weakHintShow)(int which, const std::wstring& text, bool error) = nullptr;
};

// Replaces the whole table (thread-safe; calls in progress finish with the
// table they started with).
void SetUiHooks(const UiHooks& hooks);
// A copy of the current table.
UiHooks GetUiHooks();

// The message box through the table (UiHooks::messageBox).
void UiMessageBox(const std::wstring& text, const std::wstring& caption);

// The engine's toast `which` (1 main window, 2 transfer list): a ToastJob
// posted to the "<which>_weakhint" queue, coalescing (or UiHooks::weakHintShow).
void UiWeakHintShow(int which, const std::wstring& text, bool error);
// Has the device's transfer counters counted again: a DeviceQueueJob posted
// to the device's "_refresh_entry" queue, coalescing.
void RefreshTransferCounts(const std::string& deviceId);
