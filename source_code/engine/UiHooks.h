#pragma once
// The seam between the engine (no Qt) and the windows: the four places where
// engine code needs a window, called through this small table of functions.
// The shell's start-up fills it (StartResultDispatcher, shell/ShellStart.cpp);
// tests fill it with recorders. Every slot has a default that works without
// windows. Results do not go through here, nor do the engine's toasts: the
// engine and the store are made with a result sink (ResultKind.h), and a
// toast is one of its results (ProcessHelper::raiseToast).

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
};

// Replaces the whole table (thread-safe; calls in progress finish with the
// table they started with).
void SetUiHooks(const UiHooks& hooks);
// A copy of the current table.
UiHooks GetUiHooks();

// The message box through the table (UiHooks::messageBox).
void UiMessageBox(const std::wstring& text, const std::wstring& caption);

// Has the device's transfer counters counted again: a DeviceQueueJob posted
// to the device's "_refresh_entry" queue, coalescing.
void RefreshTransferCounts(const std::string& deviceId);
