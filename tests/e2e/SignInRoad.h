// A row of any shown pop-up menu (the sign-in steps are in E2eSession.h).
#pragma once

#include "e2e/E2eSession.h"

#include <gtest/gtest.h>

namespace e2e {

// A row of any shown pop-up menu (menus are windows without a title).
inline auto ShownMenuRow(const char* text)
{
    return [text](const Screen& s) { return s.texted(QString(), QString::fromUtf8(text)); };
}

}  // namespace e2e
