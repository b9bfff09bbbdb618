// The close query of the long-lived windows: the window is hidden and the
// close swallowed, so the window object and its state stay for the next
// showing.
#pragma once

class WindowBaseUI;

bool hideWindowOnClose(WindowBaseUI& window);
