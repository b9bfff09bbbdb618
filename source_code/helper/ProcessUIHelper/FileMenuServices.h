#pragma once

// Fills the confirm box's window services (the main window, the panes'
// selections and waiting panels, the navigator's place, the file and folder
// menu's node, the delete job) and the file and folder menu's window hooks
// with the shell's windows. Done when the result window is made.
void InstallFileMenuServices();
