#pragma once

// Fills the confirm box's window services with the shell's windows: the
// main window, the panes' selections and waiting panels, the navigator's
// place, the file and folder menu's node and the delete job. The backup
// windows are not part of the program yet: their slots stay empty, as do
// the menu's window hooks (backup tasks, remote desktop, device details).
// Done when the result window is made.
void InstallFileMenuServices();
