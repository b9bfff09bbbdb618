#pragma once

// Fills the menus' hooks with the shell's main window, user badge, quit and
// restart flag. Done when the result window is made.
void InstallAccountMenuHooks();
