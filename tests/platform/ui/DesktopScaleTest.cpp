// The desktop's scale from each hint a Linux desktop gives, and the one
// resolution the client lays out at (its DPI index follows from it).
#include "platform/ui/UIDesktopScale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* what;
    DesktopScaleHints hints;
    double scale;
    int layoutDpi;
};

TEST(DesktopScale, EachHintGivesTheDesktopsScale)
{
    auto hints = [](int fontDpi, int xftDpi, const char* gdk, const char* qt, const char* screens, double wayland) {
        DesktopScaleHints h;
        h.fontDpi = fontDpi;
        h.xftDpi = xftDpi;
        h.gdkScale = gdk;
        h.qtScaleFactor = qt;
        h.qtScreenScaleFactors = screens;
        h.waylandScale = wayland;
        return h;
    };
    const Case cases[] = {
        {"no hint", hints(0, 0, "", "", "", 0), 1.0, 96},
        {"Xft.dpi 192 (GNOME or KDE on X11 at 200 %)", hints(0, 192, "", "", "", 0), 2.0, 192},
        {"Xft.dpi 144", hints(0, 144, "", "", "", 0), 1.5, 144},
        {"GDK_SCALE=2 alone", hints(0, 0, "2", "", "", 0), 2.0, 192},
        {"GDK_SCALE=2 beside Xft.dpi 96", hints(0, 96, "2", "", "", 0), 2.0, 192},
        {"GDK_SCALE=2 and Xft.dpi 192 say the same", hints(0, 192, "2", "", "", 0), 2.0, 192},
        {"GDK_SCALE is a whole number", hints(0, 0, "1.5", "", "", 0), 1.0, 96},
        {"QT_SCALE_FACTOR=2", hints(0, 0, "", "2", "", 0), 2.0, 192},
        {"QT_SCALE_FACTOR multiplies Xft.dpi", hints(0, 144, "", "1.5", "", 0), 2.25, 216},
        {"QT_SCREEN_SCALE_FACTORS in screen order", hints(0, 0, "", "", "2;1", 0), 2.0, 192},
        {"QT_SCREEN_SCALE_FACTORS by name", hints(0, 0, "", "", "DP-1=1.75;HDMI-1=1", 0), 1.75, 168},
        {"QT_FONT_DPI replaces Xft.dpi", hints(120, 192, "", "", "", 0), 1.25, 120},
        {"a 200 % Wayland output, drawn twice as large by Qt", hints(0, 0, "", "", "", 2), 2.0, 96},
        {"a Wayland output and Qt's own factor", hints(0, 0, "", "1.5", "", 2), 3.0, 144},
        {"unusable hints count for nothing", hints(-5, 0, "two", "0", "x=;", 0), 1.0, 96},
        {"a scale below 1 keeps the smallest layout", hints(0, 0, "", "0.5", "", 0), 0.5, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(DesktopScale(c.hints), c.scale);
        EXPECT_EQ(LayoutDpi(c.hints), c.layoutDpi);
    }
}

TEST(DesktopScale, XftDpiIsReadFromTheResourcesText)
{
    struct Text {
        const char* resources;
        int dpi;
    };
    for (const Text t : {Text{"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 192},
                         Text{"Xft.dpi: 120", 120}, Text{"Xft.dpi:\t96.5\n", 97}, Text{"Xcursor.size:\t48\n", 0},
                         Text{"Xft.dpi:\tlarge\n", 0}, Text{"Xft.dpi:\t99999\n", 0}, Text{"Xft.dpi:\n", 0},
                         Text{"", 0}})
        EXPECT_EQ(XftDpiOfResources(t.resources), t.dpi) << t.resources;
}

}  // namespace
