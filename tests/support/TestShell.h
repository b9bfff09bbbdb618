// The window shell of a test program: the window context and families the
// client's main() makes, made once for the whole program, as the windows it
// serves live as long. A test that wants a family with fake hosts makes one
// of its own in front of it for the test's length.
#pragma once

#include "engine/ProcessHelper.h"
#include "dispatch/ProcessUIHelper.h"
#include "store/DBHelper.h"
#include "shell/WindowShell.h"

namespace qmtest {

inline WindowShell& windowShell()
{
    static WindowShell* shell =
        new WindowShell(ProcessHelper::getInstance(), DBHelper::getInstance(), ProcessUIHelper::getInstance());
    return *shell;
}

}  // namespace qmtest
