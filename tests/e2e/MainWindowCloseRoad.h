// Closing the main window on a desktop without a tray (Xvfb runs no tray
// host): its title bar's close button and Alt+F4 both minimise it, so the
// window manager brings it back, as a task bar would. (It used to be hidden
// for good, with no tray icon to bring it back.)
#pragma once

#include "e2e/E2eSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace e2e {

// Closes the main window titled `title` with `close`, then asks the window
// manager to activate it again; it must come back with its controls.
inline void CloseAndBringBack(World& world, const QString& title, const char* how, const std::function<bool()>& close)
{
    ASSERT_TRUE(world.waitActive(title)) << "the main window is not active before " << how;
    ASSERT_TRUE(close()) << how;
    EXPECT_TRUE(WaitUntil([&] { return !world.screen().window(title); }, 30000))
        << "the main window stayed on screen after " << how;
    ASSERT_TRUE(world.client.running()) << "the client ended after " << how;
    // What a task bar does with a minimised window: activate it. A hidden
    // window has nothing to activate.
    world.xdo({"search", "--name", "^" + title.toStdString() + "$", "windowactivate", "--sync"});
    EXPECT_TRUE(world.waitActive(title, 30000)) << "the main window did not come back after " << how;
    EXPECT_TRUE(world.waitFor([&](const Screen& s) { return s.named(title, QStringLiteral("userBadge")); }, 30000))
        << "the main window came back without its bar after " << how;
}

inline void CloseTheMainWindowWithoutATray(World& world, const QString& title)
{
    CloseAndBringBack(world, title, "its close button", [&] {
        std::optional<Rect> close = world.waitFor([&](const Screen& s) { return s.named(title, QStringLiteral("close")); });
        return close && world.click(*close);
    });
    if (::testing::Test::HasFatalFailure()) return;
    CloseAndBringBack(world, title, "Alt+F4", [&] { return world.xdo({"key", "--clearmodifiers", "alt+F4"}); });
}

}  // namespace e2e
