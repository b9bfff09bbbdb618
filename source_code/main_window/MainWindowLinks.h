// The main window's and the devices tree's side of the window links: what
// the views, the navigator, the cards, the menus and the save window ask of
// them, and of the navigator and the browse views the main window holds.
#pragma once

// Fills MainWindowLinks (UI thread, at start-up).
void InstallMainWindowLinks();
