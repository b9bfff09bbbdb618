/*
 * Sends the text to the main bar with the error look.
 */
#include "ui/common/UiToastBridge.h"

#include "ui/common/WeakHintUI.h"

void showMainErrorToast(const std::wstring& text)
{
    if (WeakHintUI* bar = WeakHintUI::getMainInstance())
        bar->show(text, true);
}
