#include "ui/common/WindowTitleBar.h"

#include "platform/ui/UIWin32.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonWindowButtons.h"

TitleBar buildWindowTitleBar(WindowBaseUI* window, CContainerUI* layout, const TitleBarSizes& sizes,
                             const wchar_t* iconImage, const wchar_t* title, void (*onClose)(void*))
{
    TitleBar parts;
    auto* bar = new CHorizontalLayoutUI();
    bar->SetFixedHeight(sizes.height);
    bar->SetChildPadding(6);
    bar->SetInset(MakeRect(10, 0, 10, 0));
    layout->Add(bar);
    window->captionControl = bar;
    parts.icon = addCenteredInColumn<CControlUI>(bar, sizes.iconWidth, sizes.iconHeight);
    parts.icon->SetBkImage(imageDesc(iconImage).c_str());
    parts.title = new CLabelUI();
    styleLabel(parts.title, 2, 0xFF1F1C1B, "left");
    parts.title->SetText(title);
    bar->Add(parts.title);
    fitLabelWidth(parts.title);
    bar->Add(newSpacer());
    parts.minimize = addCenteredInColumn<CommonMinWindowButton>(bar, sizes.button, sizes.button);
    parts.minimize->SetFixedWidth(sizes.button);
    parts.minimize->onClick = &minimizeRememberingZoom;
    parts.minimize->onClickContext = window;
    parts.close = addCenteredInColumn<CommonCloseWindowButton>(bar, sizes.button, sizes.button);
    parts.close->SetName(L"close");
    parts.close->SetFixedWidth(sizes.button);
    parts.close->onClick = onClose;
    parts.close->onClickContext = window;
    window->nonCaptionControls.insert(parts.minimize);
    window->nonCaptionControls.insert(parts.close);
    return parts;
}

void minimizeRememberingZoom(void* context)
{
    auto* window = static_cast<WindowBaseUI*>(context);
    window->maximized = IsZoomed(window->GetHWND());
    ::ShowWindow(window->GetHWND(), SW_MINIMIZE);
}
