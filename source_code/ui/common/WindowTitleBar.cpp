/*
 * Builds a window's title bar in code from a size set and a look. The row becomes the window's
 * caption control. Icon and title come first, then a spacer when the title is fitted to its text,
 * then the buttons, either directly in the row or in a nested row pushed right by its own spacer.
 * Each button is registered as a non-caption control and gets the window as its click context.
 */
#include "ui/common/WindowTitleBar.h"

#include "platform/ui/UIWin32.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonWindowButtons.h"

namespace {

constexpr DWORD kTitleText = 0xFF1F1C1B;

template <class Button>
Button* addWindowButton(WindowBaseUI* window, CContainerUI* row, int side, void (*onClick)(void*))
{
    // Width is set again after centring so the cell keeps exactly the button size.
    auto* button = addCenteredInColumn<Button>(row, side, side);
    button->SetFixedWidth(side);
    button->onClick = onClick;
    button->onClickContext = window;
    // Without this registration, a press on the button would count as a caption press and start a
    // window drag instead of a click.
    window->nonCaptionControls.insert(button);
    return button;
}

}  // namespace

TitleBarLook programWindowTitleLook(int inset)
{
    TitleBarLook look;
    look.insetLeft = look.insetRight = inset;
    look.childPadding = 10;
    look.titleFont = 8;
    look.titleAlign = "center";
    look.buttonsTogether = true;
    return look;
}

TitleBar buildWindowTitleBar(WindowBaseUI* window, CContainerUI* layout, const TitleBarSizes& sizes,
                             const wchar_t* iconImage, const wchar_t* title, void (*onClose)(void*),
                             const TitleBarLook& look)
{
    TitleBar parts;
    auto* bar = appendRow(layout, {.height = sizes.height,
        .inset = MakeRect(look.insetLeft, 0, look.insetRight, 0), .padding = look.childPadding});
    parts.row = bar;
    // The whole row, including the gaps between children, becomes the drag area.
    window->captionControl = bar;
    parts.icon = addCenteredInColumn<CControlUI>(bar, sizes.iconWidth, sizes.iconHeight);
    parts.icon->SetBkImage(imageDesc(iconImage).c_str());
    parts.title = addLabel(bar, look.titleFont, kTitleText, look.titleAlign, title);
    if (look.fitTitle) {
        // The spacer after the fitted title takes the free width, pushing the buttons to the right
        // end.
        fitLabelWidth(parts.title);
        bar->Add(newSpacer());
    }
    CContainerUI* buttons = bar;
    if (look.buttonsTogether) {
        // The nested row holds the buttons, so the outer row's child padding does not apply
        // between them. Its leading spacer keeps them at the right.
        buttons = new CHorizontalLayoutUI();
        bar->Add(buttons);
        buttons->Add(newSpacer());
    }
    if (look.minimizeButton)
        parts.minimize = addWindowButton<CommonMinWindowButton>(window, buttons, sizes.button, &minimizeRememberingZoom);
    parts.close = addWindowButton<CommonCloseWindowButton>(window, buttons, sizes.button, onClose);
    // The name lets other code find the close button by "close".
    parts.close->SetName(L"close");
    return parts;
}

void minimizeRememberingZoom(void* context)
{
    auto* window = static_cast<WindowBaseUI*>(context);
    // The zoom state is read before minimizing, because a minimized window no longer reports
    // itself as zoomed.
    window->maximized = IsZoomed(window->GetHWND());
    ::ShowWindow(window->GetHWND(), SW_MINIMIZE);
}
