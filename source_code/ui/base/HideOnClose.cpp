/*
 * Hides the window and returns true, marking the close as handled.
 */
#include "ui/base/HideOnClose.h"

#include "platform/ui/UIWin32.h"
#include "ui/base/WindowBaseUI.h"

bool hideWindowOnClose(WindowBaseUI& window)
{
    ::ShowWindow(window.GetHWND(), SW_HIDE);
    return true;
}
