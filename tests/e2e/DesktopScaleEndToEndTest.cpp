// The DPI row from the desktop's scale as the user set it, in the real
// client on a real X server of 96 dpi: with no hint the login window has the
// sizes of DPI index 1; with Xft.dpi 192 in the X resources, GDK_SCALE=2,
// QT_SCALE_FACTOR=2 or QT_SCREEN_SCALE_FACTORS=2 those of index 4 (its
// table: 950 x 900), and Xft.dpi 192 together with QT_SCREEN_SCALE_FACTORS=2
// (a desktop that writes both) the same, drawn in the screen's own pixels:
// the probe's window rectangle is the X window's. Pictures:
// e2e/desktop_scale_<hint>.png.
#include "e2e/E2eSession.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>

namespace {

using namespace e2e;

struct Hint {
    const char* name;
    Env env;
    const char* xResources;  // RESOURCE_MANAGER text, or null
    int width, height;       // the login window's size (index 1: 600 x 560; 4: 950 x 900)
};

// Writes the X server's resources, as xrdb does.
bool setXResources(const std::string& display, const char* text)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool ok = c && !xcb_connection_has_error(c);
    if (ok) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_void_cookie_t done =
            xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, screen->root, XCB_ATOM_RESOURCE_MANAGER,
                                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(std::strlen(text)), text);
        xcb_generic_error_t* error = xcb_request_check(c, done);
        ok = error == nullptr;
        std::free(error);
    }
    if (c) xcb_disconnect(c);
    return ok;
}

class DesktopScaleEndToEndTest : public ::testing::TestWithParam<Hint> {
protected:
    DesktopScaleEndToEndTest() : world(96) {}
    void SetUp() override
    {
        world.fontDpiHint = false;
        world.clientEnv = GetParam().env;
        std::string error;
        ASSERT_TRUE(world.open(error)) << error;
    }
    void TearDown() override { world.close(HasFailure()); }

    World world;
};

TEST_P(DesktopScaleEndToEndTest, TheLoginWindowHasTheSizesOfTheDesktopsScaleInScreenPixels)
{
    const Hint& hint = GetParam();
    if (hint.xResources) {
        ASSERT_TRUE(setXResources(world.display, hint.xResources));
    }
    ASSERT_TRUE(world.startClient());
    ASSERT_TRUE(world.waitFor([](const Screen& s) { return s.named(kLoginTitle, "login"); })) << "no login window";
    std::optional<Rect> probed = world.windowRect(kLoginTitle);
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->w, hint.width) << hint.name;
    EXPECT_EQ(probed->h, hint.height) << hint.name;
    // The X server's own idea of the window: the same rectangle.
    const fs::path geometry = world.root / "logs" / "geometry.txt";
    ASSERT_TRUE(RunToEnd({XDOTOOL_PATH, "search", "--sync", "--onlyvisible", "--name", kLoginTitle.toStdString(),
                          "getwindowgeometry", "--shell"},
                         {{"DISPLAY", world.display}}, geometry));
    const std::string shell = ReadText(geometry);
    auto value = [&](const char* key) {
        const std::string k = std::string(key) + "=";
        const std::size_t at = shell.find(k);
        return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + k.size());
    };
    EXPECT_EQ(value("WIDTH"), probed->w) << shell;
    EXPECT_EQ(value("HEIGHT"), probed->h) << shell;
    EXPECT_NEAR(value("X"), probed->x, 2) << shell;
    EXPECT_NEAR(value("Y"), probed->y, 2) << shell;
    EXPECT_TRUE(world.shot(ScreenshotDir("e2e") + "/desktop_scale_" + hint.name + ".png", kLoginTitle));
}

INSTANTIATE_TEST_SUITE_P(
    Hints, DesktopScaleEndToEndTest,
    ::testing::Values(Hint{"none", {}, nullptr, 600, 560},
                      Hint{"xft_dpi", {}, "Xft.antialias:\t1\nXft.dpi:\t192\n", 950, 900},
                      Hint{"gdk_scale", {{"GDK_SCALE", "2"}}, nullptr, 950, 900},
                      Hint{"qt_scale_factor", {{"QT_SCALE_FACTOR", "2"}}, nullptr, 950, 900},
                      Hint{"qt_screen_scale_factors", {{"QT_SCREEN_SCALE_FACTORS", "2"}}, nullptr, 950, 900},
                      Hint{"xft_dpi_and_qt_screen_scale_factors", {{"QT_SCREEN_SCALE_FACTORS", "2"}},
                           "Xft.antialias:\t1\nXft.dpi:\t192\n", 950, 900}),
    [](const ::testing::TestParamInfo<Hint>& info) { return std::string(info.param.name); });

}  // namespace
