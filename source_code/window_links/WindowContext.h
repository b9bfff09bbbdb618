// What every window family is handed when the shell makes it: the engine,
// the store, the result dispatcher and the hosts through which a window
// reaches the families placed above it. main() builds one context (the
// shell's WindowShell) and hands it by reference to each family; all its
// members are references, so a context with a host left out does not
// compile, and a host that leaves out an operation is abstract.
#pragma once

#include "window_links/WindowHosts.h"
#include "ui/common/DeviceCardHost.h"

#include <cstdio>
#include <cstdlib>

class ProcessHelper;
class DBHelper;
class ProcessUIHelper;
class SystemClipboard;

struct WindowContext {
    ProcessHelper& engine;
    DBHelper& store;
    ProcessUIHelper& dispatcher;
    // The main window, its devices tree and its navigator.
    MainWindowHost& mainWindow;
    // The browse views' listing of a place.
    BrowseHost& browse;
    // The context menus and the view menu's arrangement.
    MenuHost& menus;
    // The windows of a device above the menus.
    DeviceWindowsHost& deviceWindows;
    // What the device cards of every family ask of the program.
    DeviceCardHost& deviceCards;
    // The dialogs that choose local files.
    FilePickers& pickers;
    // The desktop's clipboard.
    SystemClipboard& clipboard;
};

// A window family as the shell makes it: it is handed the context when it
// is made, and the family's windows (made later, most of them once per
// process) reach their hosts through it. A family made while another of
// its kind lives stands in for it until it is gone (a test's family with
// fake hosts in front of the shell's), and the one before comes back.
template <typename Family>
class WindowFamily {
public:
    explicit WindowFamily(const WindowContext& context) : context_(context), before_(made_) { made_ = this; }
    ~WindowFamily() { made_ = before_; }
    WindowFamily(const WindowFamily&) = delete;
    WindowFamily& operator=(const WindowFamily&) = delete;

    // The context of the family made last that still lives. A window used
    // before its family was made is a fault of the program's start-up.
    static const WindowContext& context()
    {
        if (!made_) {
            std::fprintf(stderr, "a window was used before its family was made\n");
            std::abort();
        }
        return made_->context_;
    }

private:
    const WindowContext& context_;
    WindowFamily* before_;
    static inline WindowFamily* made_ = nullptr;
};
