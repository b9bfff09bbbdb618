#include "platform/ui/UIDesktopScale.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// A positive number written whole ("2", "1.5", blanks around it allowed);
// 0 when the text is none.
double positiveNumber(std::string text)
{
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    if (text.empty()) return 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v) || v <= 0) return 0;
    return v;
}

// QT_SCREEN_SCALE_FACTORS: "2;1" (in screen order) or "DP-1=2;HDMI-1=1"
// (by name); the first screen's factor. As Qt reads it, an entry without a
// usable factor is left out and the next one takes its place.
double firstScreenFactor(const std::string& text)
{
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t to = std::min(text.find(';', from), text.size());
        const std::string entry = text.substr(from, to - from);
        const std::size_t equals = entry.rfind('=');
        if (const double v = positiveNumber(equals == std::string::npos ? entry : entry.substr(equals + 1)); v > 0)
            return v;
        from = to + 1;
    }
    return 0;
}

// The factor the desktop's resolution gives, rounded by Qt's policy
// (QT_SCALE_FACTOR_ROUNDING_POLICY, named in any case; Qt 6 passes it
// through unless told), never below 1.
double roundedFactor(double raw, std::string policy)
{
    for (char& c : policy) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    double rounded = raw;
    if (policy == "round") rounded = std::round(raw);
    else if (policy == "ceil") rounded = std::ceil(raw);
    else if (policy == "floor") rounded = std::floor(raw);
    else if (policy == "roundpreferfloor") rounded = raw - std::floor(raw) < 0.75 ? std::floor(raw) : std::ceil(raw);
    return std::max(rounded, 1.0);
}

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The window scale of the X11 and XWayland hints is not the one a native
// Wayland client is drawn at: there the compositor's output scale is, and
// Qt applies it. Qt runs on Wayland when asked to, or in a Wayland session
// that is not GNOME's (Qt leaves GNOME's to X11 unless asked).
bool runsOnWayland()
{
    const std::string platform = env("QT_QPA_PLATFORM");
    if (!platform.empty()) return platform.rfind("wayland", 0) == 0;
    if (env("XDG_SESSION_TYPE") != "wayland" || env("WAYLAND_DISPLAY").empty()) return false;
    std::string desktop = env("XDG_CURRENT_DESKTOP") + ":" + env("XDG_SESSION_DESKTOP");
    for (char& c : desktop) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return desktop.find("gnome") == std::string::npos;
}

// The RESOURCE_MANAGER text of the X server's first screen ("" without one).
std::string xResources()
{
    if (env("DISPLAY").empty()) return std::string();
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::string text;
    if (c && !xcb_connection_has_error(c)) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        if (screens.rem > 0) {
            const xcb_get_property_cookie_t cookie =
                xcb_get_property(c, 0, screens.data->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16);
            if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
                const int length = xcb_get_property_value_length(reply);
                if (length > 0) text.assign(static_cast<const char*>(xcb_get_property_value(reply)), length);
                std::free(reply);
            }
        }
    }
    if (c) xcb_disconnect(c);
    return text;
}

}  // namespace

int XftDpiOfResources(const std::string& resources)
{
    std::istringstream lines(resources);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Xft.dpi:", 0) != 0) continue;
        std::string value = line.substr(8);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t\r") + 1);
        const double dpi = positiveNumber(value);
        return dpi >= 24 && dpi <= 2400 ? static_cast<int>(std::lround(dpi)) : 0;
    }
    return 0;
}

double DesktopScale(const DesktopScaleHints& hints)
{
    double screen = firstScreenFactor(hints.qtScreenScaleFactors);
    if (screen <= 0) {
        const int dpi = hints.fontDpi > 0 ? hints.fontDpi : hints.xftDpi;
        screen = roundedFactor(dpi > 0 ? dpi / 96.0 : 1.0, hints.qtRoundingPolicy);
        // GTK takes only a whole GDK_SCALE.
        const double gdk = positiveNumber(hints.gdkScale);
        if (gdk >= 1 && gdk == std::floor(gdk)) screen = std::max(screen, gdk);
    }
    double scale = screen;
    if (const double qt = positiveNumber(hints.qtScaleFactor); qt > 0) scale *= qt;
    if (hints.waylandScale > 0) scale *= hints.waylandScale;
    // Beyond what any size table has a row for.
    return std::clamp(scale, 0.5, 5.0);
}

int LayoutDpi(const DesktopScaleHints& hints)
{
    double scale = DesktopScale(hints);
    if (hints.waylandScale > 0) scale /= hints.waylandScale;
    return std::max(96, static_cast<int>(std::lround(96 * scale)));
}

DesktopScaleHints ReadDesktopScaleHints()
{
    DesktopScaleHints hints;
    hints.fontDpi = static_cast<int>(positiveNumber(env("QT_FONT_DPI")));
    hints.qtScaleFactor = env("QT_SCALE_FACTOR");
    hints.qtScreenScaleFactors = env("QT_SCREEN_SCALE_FACTORS");
    hints.qtRoundingPolicy = env("QT_SCALE_FACTOR_ROUNDING_POLICY");
    if (!runsOnWayland()) {
        hints.xftDpi = XftDpiOfResources(xResources());
        hints.gdkScale = env("GDK_SCALE");
    }
    return hints;
}
