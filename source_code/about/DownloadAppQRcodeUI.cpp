/*
 * Builds the window that shows the QR code of the app's download address, using a fixed frame
 * sized from a per-DPI table and a title bar with only a close button. In the vertical body, a
 * flexible spacer above the code and another below the hint keep the square code and its hint
 * centred vertically. The window is made once and hidden, never destroyed, when closed.
 */
#include "about/DownloadAppQRcodeUI.h"

#include "ui/base/HideOnClose.h"
#include "about/QrCodeUI.h"
#include "platform/win/ImplementerSettings.h"
#include "platform/ui/UIWin32.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/WindowTitleBar.h"

int DownloadAppQRcodeUI::dpiIndex = 1;

namespace {

constexpr DWORD kQrText = 0xFF1F1C1B;

struct QrSizes {
    int width, height, titleHeight, closeCell, image, logo;
};
// image is the side, in pixels, of the square code control for each DPI index.
constexpr QrSizes kQrSizes[9] = {
    {390, 330, 60, 40, 160, 30}, {490, 430, 70, 50, 200, 30}, {490, 430, 70, 50, 240, 30},
    {590, 530, 80, 60, 280, 40}, {590, 530, 80, 60, 280, 50}, {690, 630, 90, 70, 320, 60},
    {690, 630, 90, 70, 320, 70}, {790, 730, 100, 80, 360, 80}, {890, 830, 110, 90, 400, 90},
};

}  // namespace

DownloadAppQRcodeUI* DownloadAppQRcodeUI::getInstance()
{
    static DownloadAppQRcodeUI* window = new DownloadAppQRcodeUI();
    return window;
}

DownloadAppQRcodeUI::DownloadAppQRcodeUI()
{
    // Stored before the table lookup, which reads the same index.
    dpiIndex = getDpiScaleIndex();
    const QrSizes& s = dpiValueAt(kQrSizes, dpiIndex);
    auto* layout = createFixedFrame(L"下载手机APP", s.width, s.height);
    if (!layout) return;

    TitleBarLook look;
    look.insetRight = 0;
    look.insetLeft = 20;
    // Only the close button is shown.
    look.minimizeButton = false;
    titleLabel = buildWindowTitleBar(this, layout, {s.titleHeight, s.logo, s.logo, s.closeCell}, L"png/3/logo.png",
                                     L"下载手机APP", &DownloadAppQRcodeUI::onCloseClicked, look)
                     .title;

    auto* body = new CVerticalLayoutUI();
    layout->Add(body);
    body->Add(newSpacer());
    // The code of the app's download address, a value the deployment sets.
    qrImage = addCenteredInRow<QrCodeUI>(body, s.image, s.image);
    qrImage->SetFixedHeight(s.image);
    // The text is encoded right away; an empty or unencodable address leaves side 0, and nothing
    // is painted.
    qrImage->setText(GetAppDownloadUrl());
    addSpacer(body, 16);
    hint = new CLabelUI();
    styleLabel(hint, 2, kQrText, "center");
    hint->SetText(L"扫描二维码下载");
    // Half the title bar's height, so 35 pixels at index 1.
    hint->SetFixedHeight(s.titleHeight / 2);
    body->Add(hint);
    body->Add(newSpacer());
}

DownloadAppQRcodeUI::~DownloadAppQRcodeUI() = default;

bool DownloadAppQRcodeUI::OnCloseQuery() { return hideWindowOnClose(*this); }

void DownloadAppQRcodeUI::onCloseClicked(void*) { ::ShowWindow(getInstance()->GetHWND(), SW_HIDE); }
