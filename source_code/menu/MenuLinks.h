// The menus' side of the window links: the context menus the views, the
// navigator, the cards and the transfer list open, and the view menu's
// arrangement of the views.
#pragma once

// Fills MenuLinks (UI thread, at start-up).
void InstallMenuLinks();
