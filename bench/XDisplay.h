#pragma once
// An X display of a benchmark's own: Xvfb (it picks a free display number)
// with openbox managing it, both child processes with their logs in a
// folder of the benchmark's, stopped when the object goes. They inherit the
// benchmark's processors, so a client measured on the display shares them
// with its server as on a desktop.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/ChildProcess.h"
#include "support/DisplayNumber.h"

namespace bench {

class XDisplay {
public:
    // Starts the server and the window manager; false (with why) when
    // either did not come up. DISPLAY names the display from then on.
    bool start(const std::string& xvfb, const std::string& openbox, const std::filesystem::path& folder,
               std::string& failure)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            failure = "no pipe for the display number";
            return false;
        }
        const bool started = server_.start(
            {xvfb, "-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-dpi", "96"}, {},
            folder / "xvfb.log", {}, fds[1]);
        ::close(fds[1]);
        if (started) name_ = qmtest::ReadDisplayName(fds[0], 30);
        else ::close(fds[0]);
        if (name_.empty()) {
            failure = "Xvfb named no display (" + (folder / "xvfb.log").string() + ")";
            return false;
        }
        ::setenv("DISPLAY", name_.c_str(), 1);
        const std::filesystem::path ready = folder / "wm-ready";
        if (!manager_.start({openbox, "--sm-disable", "--startup", "touch " + ready.string()}, {},
                            folder / "openbox.log") ||
            !e2e::WaitUntil([&] { return std::filesystem::exists(ready); }, 30000)) {
            failure = "openbox did not start on " + name_;
            return false;
        }
        return true;
    }

    // ":N" once started.
    const std::string& name() const { return name_; }

    void stop()
    {
        manager_.stop();
        server_.stop();
    }

private:
    e2e::Child server_;
    e2e::Child manager_;
    std::string name_;
};

}  // namespace bench
