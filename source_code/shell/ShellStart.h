// The shell's start-up wiring: it fills the hooks through which the engine
// reaches the windows and creates the dispatcher's result window. (The
// shell itself, WindowShell, hands the families' result handlers to the
// dispatcher.)
#pragma once

class WindowShell;

// The engine's hooks into the navigator and the player, then the result
// window; when the window is made, the backup windows' hook too.
// False when the window could not be made. The windows' families are the
// ones `shell` made. UI thread.
bool StartResultDispatcher(const WindowShell& shell);
