// The desktop's scale from the hints a Linux desktop gives, alone and
// together, and the one resolution the client lays out at (its DPI index
// follows from it).
#include "platform/ui/UIDesktopScale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One desktop's hints; empty texts and zeros are hints not given.
struct Hints {
    int fontDpi = 0;
    int xftDpi = 0;
    const char* gdk = "";
    const char* qt = "";
    const char* screens = "";
    const char* rounding = "";
    double wayland = 0;

    DesktopScaleHints made() const
    {
        DesktopScaleHints h;
        h.fontDpi = fontDpi;
        h.xftDpi = xftDpi;
        h.gdkScale = gdk;
        h.qtScaleFactor = qt;
        h.qtScreenScaleFactors = screens;
        h.qtRoundingPolicy = rounding;
        h.waylandScale = wayland;
        return h;
    }
};

struct Case {
    const char* what;
    Hints hints;
    double scale;
    int layoutDpi;
};

// The hints combined as Qt 6 combines them: the screen's factor (from
// QT_SCREEN_SCALE_FACTORS, else from the desktop's resolution) times
// QT_SCALE_FACTOR, times the Wayland output's scale that Qt applies itself.
TEST(DesktopScale, TheHintsCombineAsQtCombinesThem)
{
    const Case cases[] = {
        {"no hint", {}, 1.0, 96},
        {"Xft.dpi 192 (GNOME or KDE on X11 at 200 %)", {.xftDpi = 192}, 2.0, 192},
        {"Xft.dpi 144", {.xftDpi = 144}, 1.5, 144},
        {"Xft.dpi below 96 keeps the scale of 96", {.xftDpi = 72}, 1.0, 96},
        {"QT_FONT_DPI replaces Xft.dpi", {.fontDpi = 120, .xftDpi = 192}, 1.25, 120},
        {"GDK_SCALE=2 alone", {.gdk = "2"}, 2.0, 192},
        {"GDK_SCALE=2 beside Xft.dpi 96", {.xftDpi = 96, .gdk = "2"}, 2.0, 192},
        {"GDK_SCALE=2 and Xft.dpi 192 say the same", {.xftDpi = 192, .gdk = "2"}, 2.0, 192},
        {"GDK_SCALE is a whole number", {.gdk = "1.5"}, 1.0, 96},
        {"QT_SCREEN_SCALE_FACTORS in screen order", {.screens = "2;1"}, 2.0, 192},
        {"QT_SCREEN_SCALE_FACTORS by name", {.screens = "DP-1=1.75;HDMI-1=1"}, 1.75, 168},
        {"an unusable entry is left out, as Qt reads the list", {.screens = "x;1.5"}, 1.5, 144},
        // A desktop that writes both: the screen's factor takes the place of
        // the resolution's, so the scale is that of either alone.
        {"Xft.dpi 192 and QT_SCREEN_SCALE_FACTORS=2", {.xftDpi = 192, .screens = "2"}, 2.0, 192},
        {"QT_FONT_DPI 192 and QT_SCREEN_SCALE_FACTORS=2", {.fontDpi = 192, .screens = "2"}, 2.0, 192},
        {"QT_SCREEN_SCALE_FACTORS=1 overrides Xft.dpi 192", {.xftDpi = 192, .screens = "1"}, 1.0, 96},
        {"QT_SCREEN_SCALE_FACTORS=1.5 takes GDK_SCALE's place too", {.gdk = "2", .screens = "1.5"}, 1.5, 144},
        {"QT_SCALE_FACTOR=2", {.qt = "2"}, 2.0, 192},
        {"QT_SCALE_FACTOR multiplies Xft.dpi", {.xftDpi = 144, .qt = "1.5"}, 2.25, 216},
        {"QT_SCALE_FACTOR multiplies the screen's factor", {.xftDpi = 192, .qt = "1.5", .screens = "2"}, 3.0, 288},
        {"the resolution's factor rounded when asked", {.xftDpi = 144, .rounding = "Round"}, 2.0, 192},
        {"rounded down below .75", {.xftDpi = 156, .rounding = "RoundPreferFloor"}, 1.0, 96},
        {"rounded up from .75", {.xftDpi = 168, .rounding = "RoundPreferFloor"}, 2.0, 192},
        {"rounded up", {.xftDpi = 120, .rounding = "Ceil"}, 2.0, 192},
        {"rounded down", {.xftDpi = 168, .rounding = "floor"}, 1.0, 96},
        {"passed through", {.xftDpi = 144, .rounding = "PassThrough"}, 1.5, 144},
        {"an unknown policy passes through", {.xftDpi = 144, .rounding = "Nearest"}, 1.5, 144},
        {"the screen's factor and QT_SCALE_FACTOR are never rounded",
         {.qt = "1.25", .screens = "1.5", .rounding = "Round"}, 1.875, 180},
        {"a 200 % Wayland output, drawn twice as large by Qt", {.wayland = 2}, 2.0, 96},
        {"a Wayland output and Qt's own factor", {.qt = "1.5", .wayland = 2}, 3.0, 144},
        {"a Wayland output and a screen factor", {.screens = "1.5", .wayland = 2}, 3.0, 144},
        {"unusable hints count for nothing", {.fontDpi = -5, .gdk = "two", .qt = "0", .screens = "x=;"}, 1.0, 96},
        {"a scale below 1 keeps the smallest layout", {.qt = "0.5"}, 0.5, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(DesktopScale(c.hints.made()), c.scale);
        EXPECT_EQ(LayoutDpi(c.hints.made()), c.layoutDpi);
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
