// The headless application of the menu tests: a private data folder and a
// private config folder (the autostart entry goes there, never into the
// user's own), the screen resolution QM_SHOT_DPI names (96 by default: DPI
// index 1; 192: index 4), no installed version registered, and a settings
// file that says "Startup" = "on" and has no "UnSleep" before any window
// reads it.
#pragma once

#include "dispatch/ShellTestSupport.h"

#include "store/DBHelper.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/Registry.h"
#include "quillmerecommon/Settings.h"
#include "support/ScreenshotDir.h"
#include "ui/base/WindowBaseUI.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

#include <cstdlib>
#include <string>

namespace menutest {

inline void App()
{
    static bool once = [] {
        shelltest::App();
        const std::string home = std::getenv("QUILLMERE_HOME");
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        shelltest::AppWithStore();
        SetInstalledVersionForTesting(std::nullopt);
        EXPECT_TRUE(WriteSetting(L"Startup", L"on"));
        return true;
    }();
    (void)once;
    ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
}

inline std::string ShotPath(const std::string& name)
{
    return ScreenshotDir("menu") + "/" + name + "_dpi" + std::to_string(getDpiScaleIndex()) + ".png";
}

// Stops the engine while the UI thread keeps serving the workers that hand
// results to the windows meanwhile (a plain stop on the UI thread would
// wait for them in vain).
inline bool StopEngine()
{
    ProcessHelper& ph = ProcessHelper::getInstance();
    return stopShellWorkers([&ph] { return ph.stop(std::chrono::seconds(60)); }, 90000);
}

// Runs the UI thread until the events queued so far are handled (layout and
// paint before a screenshot); never used to wait for a result.
inline void Settle() { EXPECT_TRUE(qmtest::drainEvents()); }

}  // namespace menutest
