// Where something was drawn: the bounds of the pixels inside a box of a
// rendered image that differ from a background colour (text, a picture's
// strokes). Empty (left > right) when the box holds nothing but background.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

struct InkBounds {
    long left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left; }
    long width() const { return empty() ? 0 : right - left + 1; }
    double centreX() const { return (left + right) / 2.0; }
};

// Pixels whose grey level differs from the background's by more than
// `threshold` count as ink. The box is clipped to the image.
inline InkBounds inkBounds(const QImage& image, long left, long top, long right, long bottom, QRgb background,
                           int threshold = 40)
{
    InkBounds ink;
    ink.left = right;
    ink.top = bottom;
    ink.right = left - 1;
    ink.bottom = top - 1;
    left = std::max(0L, left), top = std::max(0L, top);
    right = std::min<long>(image.width(), right), bottom = std::min<long>(image.height(), bottom);
    for (long y = top; y < bottom; ++y)
        for (long x = left; x < right; ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > threshold) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    if (ink.empty()) ink = InkBounds{};
    return ink;
}
