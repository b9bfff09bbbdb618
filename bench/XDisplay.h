#pragma once
// An X display of a benchmark's own: Xvfb (it picks a free display number)
// with openbox managing it, both started in a folder of the benchmark's and
// stopped (by their process ids) when the object goes. They inherit the
// benchmark's processors, so a client measured on the display shares them
// with its server as on a desktop.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

class XDisplay {
public:
    XDisplay() = default;
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay() { stop(); }

    // Starts the server and the window manager, their output going to
    // files in `folder`; false (with why) when either did not come up.
    bool start(const std::string& xvfb, const std::string& openbox, const std::filesystem::path& folder,
               std::string& failure)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            failure = "no pipe for the display number";
            return false;
        }
        server_ = spawn({xvfb, "-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-dpi", "96"},
                        folder / "xvfb.log", fds[1]);
        ::close(fds[1]);
        std::string number;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server_ > 0 && std::chrono::steady_clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            failure = "Xvfb named no display (" + (folder / "xvfb.log").string() + ")";
            return false;
        }
        name_ = ":" + number;
        const std::filesystem::path ready = folder / "wm-ready";
        ::setenv("DISPLAY", name_.c_str(), 1);
        manager_ = spawn({openbox, "--sm-disable", "--startup", "touch " + ready.string()}, folder / "openbox.log", -1);
        for (int i = 0; i < 300 && !std::filesystem::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!std::filesystem::exists(ready)) {
            failure = "openbox did not start on " + name_;
            return false;
        }
        return true;
    }

    // ":N" once started.
    const std::string& name() const { return name_; }

    void stop()
    {
        for (pid_t* pid : {&manager_, &server_}) {
            if (*pid <= 0) continue;
            ::kill(*pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && ::waitpid(*pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (::waitpid(*pid, &status, WNOHANG) == 0) {
                ::kill(*pid, SIGKILL);
                ::waitpid(*pid, &status, 0);
            }
            *pid = -1;
        }
    }

private:
    // Starts argv[0] (a path), its output into `log`, `fd3` (>= 0) handed
    // over as its descriptor 3; its process id, or -1.
    static pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& log, int fd3)
    {
        std::vector<std::string> copy = argv;
        std::vector<char*> args;
        for (std::string& a : copy) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string name_;
};

}  // namespace bench
