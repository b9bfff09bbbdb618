// The About window: product name, installed version, release date, web
// sites and rights notice. One per process, built hidden on first use and
// hidden, never destroyed, when closed.
#pragma once

#include "ui/base/WindowBaseUI.h"

#include <string>
#include <vector>

class AboutWindow : public WindowBaseUI {
public:
    static AboutWindow* getInstance();
    // 关于 and the product name in straight double quotes: the window's
    // title and the user menu's row.
    static std::wstring windowText();
    // The platform the client runs on, as the product line names it ("Linux").
    static std::wstring platformName();

    CLabelUI* titleLabel = nullptr;
    // The caption and value labels of the body, line by line.
    std::vector<CLabelUI*> captions;
    std::vector<CLabelUI*> values;

    bool OnCloseQuery() override;

    // Title-bar buttons (context unused).
    static void onCloseClicked(void* context);

    // The DPI index copy taken when the window was made.
    static int dpiIndex;

private:
    AboutWindow();
    ~AboutWindow() override;
    void buildTitleBar(CContainerUI* layout);
    void buildBody(CContainerUI* layout);
};
