// The title bar that the small windows build in code: an icon, the title,
// a flexible gap, and the minimize and close buttons. The bar becomes the
// window's caption control (its drag area); the two buttons are registered
// as non-caption controls, and both callbacks get the window as context.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"

class CommonCloseWindowButton;
class CommonMinWindowButton;
class WindowBaseUI;

struct TitleBarSizes {
    int height;
    int iconWidth;
    int iconHeight;
    int button;  // width and height of each button cell
};

struct TitleBar {
    CControlUI* icon = nullptr;
    CLabelUI* title = nullptr;
    CommonMinWindowButton* minimize = nullptr;
    CommonCloseWindowButton* close = nullptr;
};

TitleBar buildWindowTitleBar(WindowBaseUI* window, CContainerUI* layout, const TitleBarSizes& sizes,
                             const wchar_t* iconImage, const wchar_t* title, void (*onClose)(void*));

// The minimize button's callback (context: the WindowBaseUI): remembers
// whether the window was maximized, for its next showing, then minimizes it.
void minimizeRememberingZoom(void* window);
