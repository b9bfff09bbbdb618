// The window with the QR code that leads to the mobile app (a picture of
// the skin folder). One per process, built hidden on first use and hidden,
// never destroyed, when closed.
#pragma once

#include "ui/base/WindowBaseUI.h"

class DownloadAppQRcodeUI : public WindowBaseUI {
public:
    static DownloadAppQRcodeUI* getInstance();

    CLabelUI* titleLabel = nullptr;
    CControlUI* qrImage = nullptr;
    CLabelUI* hint = nullptr;

    bool OnCloseQuery() override;
    static void onCloseClicked(void* context);

    static int dpiIndex;

private:
    DownloadAppQRcodeUI();
    ~DownloadAppQRcodeUI() override;
};
