// CommonRetryUI: the load-failed panel of a browse view (picture, message
// and a reload button whose click the owner handles). CommonTableBytes: the
// size cell of a table row ("1.00KB", or "done/ total" while a transfer runs).
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"

#include <cstdint>

class CommonMainButton;

class CommonRetryUI : public CVerticalLayoutUI {
public:
    CommonRetryUI();

    CLabelUI* label = nullptr;
    // The owner sets its onClick.
    CommonMainButton* retryButton = nullptr;
    // The error picture (its tag is the row that centres it).
    CControlUI* picture = nullptr;
};

class CommonTableBytes : public CHorizontalLayoutUI {
public:
    CommonTableBytes();

    CLabelUI* label = nullptr;
    int64_t doneBytes = 0;
    int64_t totalBytes = 0;

    void createLabel();
    // Shows the two numbers as they are now (text and tooltip).
    void updateText();
};
