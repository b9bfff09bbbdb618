// The desktop's scale as the user set it, from the hints a Linux desktop
// gives its programs, made into the one resolution (dots per inch) that the
// client lays its windows out at (the DPI index follows from it) and that
// Qt's own dialogs (message boxes, the pickers' widgets) use for their texts,
// so both look alike at every scale.
//
// Hints, each as a scale of 96 dpi:
// - Xft.dpi of the X resources (GNOME and KDE on X11 write it, the
//   desktop's scale included), or QT_FONT_DPI when set (Qt's own setting of
//   that resolution, which replaces it);
// - GDK_SCALE (a whole number: the GTK desktops' window scale);
// - the Wayland output's scale.
// They describe the same desktop scale (a desktop writes one of them, or
// several that agree), so the largest counts; Qt's own factors,
// QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS (the first screen's, by name
// or in order), multiply it, as they do for any Qt program.
//
// On Wayland Qt itself draws every window and dialog at the output's scale
// (its device pixel ratio), so the layout takes the rest of the scale: a
// 200 % output gives the index-1 layout drawn twice as large, at the size of
// index 4.
#pragma once

#include <string>

struct DesktopScaleHints {
    int fontDpi = 0;                   // QT_FONT_DPI (0: not set)
    int xftDpi = 0;                    // Xft.dpi (0: none)
    std::string gdkScale;              // GDK_SCALE as set
    std::string qtScaleFactor;         // QT_SCALE_FACTOR as set
    std::string qtScreenScaleFactors;  // QT_SCREEN_SCALE_FACTORS as set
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
