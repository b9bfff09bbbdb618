// The desktop's scale as the user set it, from the hints a Linux desktop
// gives its programs, made into the one resolution (dots per inch) that the
// client lays its windows out at (the DPI index follows from it) and that
// Qt's own dialogs (message boxes, the pickers' widgets) use for their texts,
// so both look alike at every scale.
//
// The hints are combined as Qt 6 combines them for any Qt program
// (QHighDpiScaling): a window's scale is the screen's factor times the
// global factor.
// - The screen's factor: the first screen's entry of QT_SCREEN_SCALE_FACTORS
//   (by name or in order) when it gives one; it takes the place of the
//   factor the desktop's resolution gives (the user sets it to override
//   that resolution). Otherwise the desktop's own scale: QT_FONT_DPI when
//   set (Qt's setting of the resolution, which replaces Xft.dpi), else
//   Xft.dpi of the X resources (GNOME and KDE on X11 write it, the
//   desktop's scale included), over 96, rounded as
//   QT_SCALE_FACTOR_ROUNDING_POLICY asks (not at all by default) and never
//   below 1; GDK_SCALE (a whole number: the GTK desktops' window scale)
//   stands for the same scale, so the larger of the two counts.
// - The global factor: QT_SCALE_FACTOR multiplies.
// So a desktop that writes Xft.dpi 192 and QT_SCREEN_SCALE_FACTORS=2 gets
// the scale of either alone, 2.
//
// On Wayland Qt itself draws every window and dialog at the output's scale
// (its device pixel ratio, which multiplies Qt's factors), so the layout
// takes the rest of the scale: a 200 % output gives the index-1 layout drawn
// twice as large, at the size of index 4.
#pragma once

#include <string>

struct DesktopScaleHints {
    int fontDpi = 0;                   // QT_FONT_DPI (0: not set)
    int xftDpi = 0;                    // Xft.dpi (0: none)
    std::string gdkScale;              // GDK_SCALE as set
    std::string qtScaleFactor;         // QT_SCALE_FACTOR as set
    std::string qtScreenScaleFactors;  // QT_SCREEN_SCALE_FACTORS as set
    std::string qtRoundingPolicy;      // QT_SCALE_FACTOR_ROUNDING_POLICY as set
    double waylandScale = 0;           // the Wayland output's scale (0: not on Wayland)
};

// The desktop's whole scale (1.0 at 96 dpi and when no hint is given or
// every hint is unusable).
double DesktopScale(const DesktopScaleHints& hints);
// The resolution the client lays out at: 96 dpi times the desktop's scale,
// less the Wayland output's scale that Qt applies itself.
int LayoutDpi(const DesktopScaleHints& hints);

// The hints of this process: its environment and the X server's resources
// (DISPLAY; none without one). Before the application object exists.
DesktopScaleHints ReadDesktopScaleHints();
// Xft.dpi of a RESOURCE_MANAGER text ("Xft.dpi:\t192" among other lines);
// 0 when it has none or no usable one.
int XftDpiOfResources(const std::string& resources);
