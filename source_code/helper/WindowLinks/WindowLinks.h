// The calls a window makes to the windows placed above it: the main window
// (its devices tree, and the navigator and browse views it holds, as the
// views' host).
// Each family above fills its own slots at start-up (the shell asks it
// to); an empty slot does nothing, and a query answers with what the
// client shows before any window is made.
#pragma once

#include "helper/WindowLinks/WindowHosts.h"

#include <json/value.h>

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

struct BrowseLocation;

// The main window and its devices tree.
struct MainWindowLinks {
    // The existing main window's handle (null when there is none).
    void* (*handle)() = nullptr;
    // The home page (the main window is made when there is none).
    void (*showHomePage)() = nullptr;
    // The folder/label and file panes side by side; `makeWindow` false:
    // only when the main window exists.
    void (*showLabelFilePanel)(bool makeWindow) = nullptr;
    // The single pane of a device's root (only when the main window exists).
    void (*showSingleBrowse)() = nullptr;
    // Enables or disables the existing main window and brings it up.
    void (*activate)(bool enabled) = nullptr;
    // The devices tree: a device's row selected (and expanded), a row's
    // connected look, the root row selected and expanded.
    void (*selectDevice)(const std::string& deviceId, bool expand) = nullptr;
    void (*setDeviceOnline)(const std::string& deviceId, bool online) = nullptr;
    void (*selectTreeRoot)() = nullptr;
    // Lists a device's root in the folder/label pane and the file pane.
    void (*postDeviceRootListings)(const std::string& deviceId) = nullptr;

    // The navigator the main window holds, as the views, the cards, the
    // menus and the shell ask it (UI thread): where the user is (the home
    // page before any window is made) and the label ids of its breadcrumb,
    // the root first.
    BrowseLocation (*currentLocation)() = nullptr;
    std::vector<std::string> (*currentLabelChain)() = nullptr;
    // The navigator's loading look while a place is being opened.
    void (*showLoadingLook)() = nullptr;
    // The navigator's current place opened again (after a mode change).
    void (*goToCurrent)() = nullptr;
    // A device's root becomes the navigator's place (a card opened).
    void (*pushDeviceRoot)(const std::string& deviceId) = nullptr;
    // The page offset a pane shows, kept in the navigator's current entry
    // (`filePane` false: the folder/label pane's).
    void (*keepPageOffset)(bool filePane, std::int64_t offset) = nullptr;

    // The browse view of a kind that the layout shows (null before the
    // views are made known): the menus arrange the views through it, and
    // act on it when they were opened for no view of that kind.
    BrowsePane* (*pane)(BrowseKind kind) = nullptr;
};
void SetMainWindowLinks(const MainWindowLinks& links);
const MainWindowLinks& GetMainWindowLinks();
// The navigator's place as the main window answers it (the home page, an
// empty place, while nothing answers).
BrowseLocation CurrentPlace();

// Calls a slot when it is filled.
template <typename... P, typename... A>
void CallLink(void (*slot)(P...), A&&... args)
{
    if (slot) slot(std::forward<A>(args)...);
}

// Asks a query slot; `fallback` while it is empty.
template <typename R, typename... P, typename F, typename... A>
R AskLink(R (*slot)(P...), F&& fallback, A&&... args)
{
    if (slot) return slot(std::forward<A>(args)...);
    return R(std::forward<F>(fallback));
}
