// A part of an X server's screen saved as PNG, read straight from the
// server: one GetImage of just that part, written by Qt. Starting an image
// program for each picture costs a second or two of processor time on a
// large screen (it reads the whole screen and crops it afterwards).
#pragma once

#include <QImage>
#include <QString>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>

// Saves the rectangle (x, y, w, h) of `display`'s screen, cut to the screen,
// as the PNG file `png`. False when the server cannot be reached, the part
// lies off the screen, or the screen's pixels are not 32-bit little-endian
// words of depth 24 or 32 (the caller then takes the picture another way).
inline bool SaveScreenPart(const std::string& display, int x, int y, int w, int h, const std::string& png)
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return false;
    }
    bool ok = false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.rem ? screens.data : nullptr;
    int bitsPerPixel = 0;
    if (screen)
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == screen->root_depth) bitsPerPixel = f.data->bits_per_pixel;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = screen ? std::min<int>(screen->width_in_pixels, x + w) : 0;
    const int y1 = screen ? std::min<int>(screen->height_in_pixels, y + h) : 0;
    if (screen && (screen->root_depth == 24 || screen->root_depth == 32) && bitsPerPixel == 32 &&
        setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST && x1 > x0 && y1 > y0) {
        const int cw = x1 - x0, ch = y1 - y0;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(x0),
                          static_cast<int16_t>(y0), static_cast<uint16_t>(cw), static_cast<uint16_t>(ch), ~0u),
            nullptr);
        if (reply && xcb_get_image_data_length(reply) == cw * ch * 4) {
            const QImage part(xcb_get_image_data(reply), cw, ch, cw * 4, QImage::Format_RGB32);
            ok = part.save(QString::fromStdString(png), "PNG");
        }
        std::free(reply);
    }
    xcb_disconnect(c);
    return ok;
}
