// The title bar that the small windows build in code: an icon, the title,
// a flexible gap, and the minimize and close buttons. The bar becomes the
// window's caption control (its drag area); the buttons are registered as
// non-caption controls, and both callbacks get the window as context.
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

// How the bar is laid out beyond its sizes; the defaults are the bar of the
// details windows.
struct TitleBarLook {
    int insetLeft = 10;
    int insetRight = 10;
    int childPadding = 6;  // between the icon, the title and the buttons
    int titleFont = 2;
    const char* titleAlign = "left";
    // The title as wide as its text, followed by a flexible gap; otherwise
    // the title itself takes the free width.
    bool fitTitle = true;
    bool minimizeButton = true;
    // The buttons side by side at the right end, without the bar's padding
    // between them.
    bool buttonsTogether = false;
};

// The look of the program's own small windows (About, settings, the upgrade
// offer, the backup tasks): the logo, a centred title in font 8, the buttons
// side by side, `inset` free at both ends.
TitleBarLook programWindowTitleLook(int inset);

struct TitleBar {
    CHorizontalLayoutUI* row = nullptr;
    CControlUI* icon = nullptr;
    CLabelUI* title = nullptr;
    CommonMinWindowButton* minimize = nullptr;  // null when the look has none
    CommonCloseWindowButton* close = nullptr;
};

TitleBar buildWindowTitleBar(WindowBaseUI* window, CContainerUI* layout, const TitleBarSizes& sizes,
                             const wchar_t* iconImage, const wchar_t* title, void (*onClose)(void*),
                             const TitleBarLook& look = TitleBarLook());

// The minimize button's callback (context: the WindowBaseUI): remembers
// whether the window was maximized, for its next showing, then minimizes it.
void minimizeRememberingZoom(void* window);
