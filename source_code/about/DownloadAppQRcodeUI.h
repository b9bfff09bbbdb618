// The window with the QR code that leads to the mobile app (the code of
// the "app_download_url" setting). One per process, built hidden on first use and hidden,
// never destroyed, when closed.
#pragma once

#include "ui/base/WindowBaseUI.h"

class QrCodeUI;

class DownloadAppQRcodeUI : public WindowBaseUI {
public:
    static DownloadAppQRcodeUI* getInstance();

    CLabelUI* titleLabel = nullptr;
    QrCodeUI* qrImage = nullptr;
    CLabelUI* hint = nullptr;

    bool OnCloseQuery() override;
    static void onCloseClicked(void* context);

    static int dpiIndex;

private:
    DownloadAppQRcodeUI();
    ~DownloadAppQRcodeUI() override;
};
