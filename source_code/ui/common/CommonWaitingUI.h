// CommonWaitingUI: the white panel with a centred spinner and the text
// "努力加载中..." that views show while their first answer is outstanding.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"

#include <string>

class CAniButtonUI;

class CommonWaitingUI : public CVerticalLayoutUI {
public:
    CommonWaitingUI();

    CLabelUI* label = nullptr;
    CAniButtonUI* spinner = nullptr;

    // Shows `text` under the spinner: the label is as wide as its row at
    // least, wider when the text needs it (a failure told in its place
    // reads whole at every DPI index).
    void setText(const std::wstring& text);

    // Sizes by DPI index 1..9.
    static int spinnerSize(int dpiIndex);
    static int labelWidth(int dpiIndex);
    static int labelHeight(int dpiIndex);

private:
    int dpiIndex_ = 1;
};
