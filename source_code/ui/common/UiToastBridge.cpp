#include "ui/common/UiToastBridge.h"

#include "helper/ProcessHelper/UiHooks.h"

void showMainErrorToast(const std::wstring& text)
{
    // Toast 1 is the main window's bar.
    UiWeakHintShow(1, text, true);
}
