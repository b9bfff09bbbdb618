// The shell's start-up wiring: the one place that knows every window family.
// It registers each family's result routes with the dispatcher, fills the
// hooks through which the engine, the menus and the shared routines reach
// the windows, and creates the dispatcher's result window.
#pragma once

class WindowShell;

// Registers the result routes of every window family (again: no change).
void RegisterWindowResultRoutes();

// RegisterWindowResultRoutes, the engine's hooks into the navigator and the
// player, then the result window; when the window is made, the menus',
// confirm box's and shared routines' hooks and the system clipboard too.
// False when the window could not be made. The windows' families are the
// ones `shell` made. UI thread.
bool StartResultDispatcher(const WindowShell& shell);
