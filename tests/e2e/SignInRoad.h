// Starting the client and signing in with the test account through the
// login window, typed with real keys; and a row of any shown pop-up menu.
#pragma once

#include "e2e/E2eSession.h"

#include <gtest/gtest.h>

namespace e2e {

// Starts the client, types the account into the login window and presses
// its button. The caller waits for what the sign-in should show.
inline void StartAndSignIn(World& world)
{
    ASSERT_TRUE(world.startClient());
    for (auto [field, text] : {std::pair{"mobile", kMobile}, std::pair{"password", kPassword}}) {
        std::optional<Rect> r = world.waitFor([&](const Screen& s) { return s.named(kLoginTitle, QString::fromUtf8(field)); });
        ASSERT_TRUE(r) << "no " << field << " field";
        ASSERT_TRUE(world.click(*r));
        ASSERT_TRUE(world.type(text));
    }
    std::optional<Rect> login = world.waitFor([](const Screen& s) { return s.named(kLoginTitle, "login"); });
    ASSERT_TRUE(login);
    ASSERT_TRUE(world.click(*login));
}

// A row of any shown pop-up menu (menus are windows without a title).
inline auto ShownMenuRow(const char* text)
{
    return [text](const Screen& s) { return s.texted(QString(), QString::fromUtf8(text)); };
}

}  // namespace e2e
