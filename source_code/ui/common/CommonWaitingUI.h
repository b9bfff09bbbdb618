// CommonWaitingUI: the white panel with a centred spinner and the text
// "努力加载中..." that views show while their first answer is outstanding.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"

class CAniButtonUI;

class CommonWaitingUI : public CVerticalLayoutUI {
public:
    CommonWaitingUI();

    CLabelUI* label = nullptr;
    CAniButtonUI* spinner = nullptr;

    // Sizes by DPI index 1..9.
    static int spinnerSize(int dpiIndex);
    static int labelWidth(int dpiIndex);
    static int labelHeight(int dpiIndex);
};
