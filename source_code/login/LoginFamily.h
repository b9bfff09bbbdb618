// The login window's family. The shell makes it once with the window
// context; the login window and its results reach the engine and the store
// through it.
#pragma once

#include "window_links/WindowContext.h"

class LoginFamily final : public WindowFamily<LoginFamily> {
public:
    using WindowFamily::WindowFamily;
};
