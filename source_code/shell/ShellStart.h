// The shell's start-up wiring: it fills the engine's one seam into the
// windows (UiHooks) and creates the dispatcher's result window, which
// attaches the dispatcher to the process's result sink. (The shell itself,
// WindowShell, routes the families' result handlers into its table.)
#pragma once

class WindowShell;

// The engine's hooks into the windows (the message box, the navigator, the
// player, the backup folders' marks), then the result window, and the toast
// bars post on the engine of `shell`'s context. False when the window could
// not be made. The windows' families are the ones `shell` made. UI thread.
bool StartResultDispatcher(const WindowShell& shell);
