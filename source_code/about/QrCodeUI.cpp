/*
 * Turns a text into a QR module matrix with libqrencode and paints it: setText stores the matrix
 * and asks for a repaint, moduleGeometry fits whole-pixel modules plus the quiet zone into the
 * control, and PaintBkImage fills the white square, then each dark module.
 */
#include "about/QrCodeUI.h"

#include "platform/ui/UIRender.h"

#include <algorithm>

#include <qrencode.h>

namespace {
constexpr int kQuietModules = 4;
constexpr DWORD kDark = 0xFF000000;
constexpr DWORD kLight = 0xFFFFFFFF;
}  // namespace

QrMatrix EncodeQr(const std::string& text)
{
    QrMatrix m;
    if (text.empty()) return m;
    // Version 0 lets the library pick the smallest version that fits; the text is encoded as 8-bit
    // data.
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code) return m;
    m.side = code->width;
    m.dark.resize(static_cast<size_t>(m.side) * m.side);
    // In libqrencode, only the lowest bit of each byte gives the module's colour.
    for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return m;
}

void QrCodeUI::setText(const std::string& text)
{
    m_matrix = EncodeQr(text);
    Invalidate();
}

void QrCodeUI::moduleGeometry(POINT& origin, int& modulePixels) const
{
    const RECT& r = GetPos();
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int modules = m_matrix.side + 2 * kQuietModules;
    // For example, side 25 gives 33 modules with the quiet zone, so a 200-by-200 control gets 200
    // / 33 = 6 pixels a module, 150 pixels drawn, and an offset of 25.
    modulePixels = m_matrix.side > 0 ? std::min(w, h) / modules : 0;
    const int drawn = modulePixels * m_matrix.side;
    origin.x = r.left + (w - drawn) / 2;
    origin.y = r.top + (h - drawn) / 2;
}

void QrCodeUI::PaintBkImage(HDC hDC)
{
    POINT origin{};
    int px = 0;
    moduleGeometry(origin, px);
    // Zero means nothing was encoded or the control is too small, so nothing is painted.
    if (px == 0) return;
    const int quiet = kQuietModules * px;
    const int drawn = px * m_matrix.side;
    CRenderEngine::DrawColor(hDC, RECT{origin.x - quiet, origin.y - quiet, origin.x + drawn + quiet, origin.y + drawn + quiet},
                             kLight);
    for (int y = 0; y < m_matrix.side; ++y)
        for (int x = 0; x < m_matrix.side; ++x)
            if (m_matrix.at(x, y))
                CRenderEngine::DrawColor(
                    hDC, RECT{origin.x + x * px, origin.y + y * px, origin.x + (x + 1) * px, origin.y + (y + 1) * px},
                    kDark);
}
