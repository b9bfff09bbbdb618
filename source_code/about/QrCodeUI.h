// A QR code drawn by the control library: the modules of a text's code
// (libqrencode, error correction level M), black on white with the quiet
// zone of four modules the readers need, every module the same whole
// number of pixels, centred in the control.
#pragma once

#include "platform/ui/UIControl.h"

#include <string>
#include <vector>

struct QrMatrix {
    int side = 0;                // modules per row and column; 0 when encoding failed
    std::vector<bool> dark;      // side * side, row by row
    bool at(int x, int y) const { return dark[static_cast<size_t>(y) * side + x]; }
};

// The QR code of a UTF-8 text; side 0 when the text cannot be encoded.
QrMatrix EncodeQr(const std::string& text);

class QrCodeUI : public CControlUI {
public:
    void setText(const std::string& text);
    const QrMatrix& matrix() const { return m_matrix; }
    // Where the modules are drawn for the control's current rectangle:
    // the left-top pixel of module (0, 0) and a module's side in pixels
    // (0 when the control is too small for one pixel a module).
    void moduleGeometry(POINT& origin, int& modulePixels) const;

    void PaintBkImage(HDC hDC) override;

private:
    QrMatrix m_matrix;
};
