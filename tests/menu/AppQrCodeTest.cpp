// The app QR window draws a real QR code of the "app_download_url" setting:
// the code read back from the window's pixels (zbar, as a phone's reader
// does) is that address, and every drawn module matches the encoder's.
#include "MenuTestSupport.h"

#include "about/DownloadAppQRcodeUI.h"
#include "about/QrCodeUI.h"
#include "platform/ui/UIHost.h"
#include "platform/win/ImplementerSettings.h"

#include <gtest/gtest.h>

#include <QImage>

#include <zbar.h>

#include <cstring>
#include <vector>

namespace {

class AppQrCodeTest : public ::testing::Test {
protected:
    void SetUp() override { menutest::App(); }
};

// What a QR reader finds in a picture ("" when it finds no QR code).
std::string readQr(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<unsigned char> pixels(static_cast<size_t>(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * grey.width()], grey.constScanLine(y), grey.width());
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image image(grey.width(), grey.height(), "Y800", pixels.data(), pixels.size());
    if (scanner.scan(image) <= 0) return std::string();
    for (zbar::Image::SymbolIterator s = image.symbol_begin(); s != image.symbol_end(); ++s)
        if (s->get_type() == zbar::ZBAR_QRCODE) return s->get_data();
    return std::string();
}

TEST(QrEncode, TextsGiveCodesAndNothingGivesNone)
{
    for (const std::string& text : {std::string("http://127.0.0.1:18080/app/download"), std::string("https://例子.example/下载?a=1&b=2"),
                                   std::string(600, 'x')}) {
        const QrMatrix m = EncodeQr(text);
        EXPECT_GE(m.side, 21) << text;
        EXPECT_EQ((m.side - 17) % 4, 0) << text;  // a QR version's side
        EXPECT_EQ(m.dark.size(), static_cast<size_t>(m.side) * m.side);
        // The three finder patterns' dark corners.
        EXPECT_TRUE(m.at(0, 0) && m.at(m.side - 1, 0) && m.at(0, m.side - 1)) << text;
    }
    EXPECT_EQ(EncodeQr("").side, 0);
}

TEST_F(AppQrCodeTest, TheDrawnCodeReadsBackAsTheDownloadAddress)
{
    DownloadAppQRcodeUI* window = DownloadAppQRcodeUI::getInstance();
    window->showAndActivate();
    const std::string configured = GetAppDownloadUrl();
    EXPECT_FALSE(configured.empty());
    for (const std::string& url : {configured, std::string("https://app.orvanta.example/download?from=desktop&v=2")}) {
        window->qrImage->setText(url);
        window->GetPaintManager().NeedUpdate();
        window->GetPaintManager().UpdateLayout();
        EXPECT_TRUE(qmtest::drainEvents());
        const QImage shot = window->GetHWND()->widget->grab().toImage();
        const RECT r = window->qrImage->GetPos();
        const QImage code = shot.copy(r.left, r.top, r.right - r.left, r.bottom - r.top);
        EXPECT_EQ(readQr(code), url);

        // Module by module, the pixels are the encoder's: black for dark,
        // white for light, in a white quiet zone.
        POINT origin{};
        int px = 0;
        window->qrImage->moduleGeometry(origin, px);
        ASSERT_GE(px, 2) << "a module is at least 2 pixels at every DPI row";
        const QrMatrix& m = window->qrImage->matrix();
        int wrong = 0;
        for (int y = 0; y < m.side; ++y)
            for (int x = 0; x < m.side; ++x) {
                const int g = qGray(shot.pixel(origin.x + x * px + px / 2, origin.y + y * px + px / 2));
                if ((g < 128) != m.at(x, y)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(qGray(shot.pixel(origin.x - 2 * px, origin.y - 2 * px)), 240);
        // The code is centred in its box.
        EXPECT_NEAR(origin.x - r.left, r.right - (origin.x + px * m.side), 1);
        if (url == configured) {
            EXPECT_TRUE(shot.save(QString::fromStdString(menutest::ShotPath("app_qr_code"))));
        }
    }
    window->qrImage->setText(configured);
    ::ShowWindow(window->GetHWND(), SW_HIDE);
}

}  // namespace
