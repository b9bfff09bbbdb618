#pragma once

// Fills the confirm box's window services with the shell's windows: the
// main window, the panes' selections and waiting panels, the navigator's
// place, the file and folder menu's node and the delete job.
// Done when the result window is made.
void InstallFileMenuServices();
