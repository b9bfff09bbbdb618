// A child process of a test or benchmark (an X server, a window manager,
// the simulator, the client): started with its output in a log, in a
// process group of its own, stopped (TERM, then KILL) with everything it
// started when it goes; and the polling wait the end-to-end test uses.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Polls `cond` every 50 ms until it holds or `limitMs` passed.
inline bool WaitUntil(const std::function<bool()>& cond, int limitMs, int pollMs = 50)
{
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!cond()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}

using Env = std::vector<std::pair<std::string, std::string>>;

// One child process; stopped (TERM, then KILL) when it goes out of scope.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // Starts argv[0] (a path) with the current environment plus `extra`,
    // stdout and stderr into `log`, in `cwd` when given. `fdOut` (>= 0) is
    // handed to the child as its descriptor 3.
    bool start(const std::vector<std::string>& argv, const Env& extra, const fs::path& log,
               const fs::path& cwd = {}, int fdOut = -1)
    {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            bool replaced = false;
            for (const auto& [k, v] : extra) replaced = replaced || entry.rfind(k + "=", 0) == 0;
            if (!replaced) envText.push_back(entry);
        }
        for (const auto& [k, v] : extra) envText.push_back(k + "=" + v);
        std::vector<char*> envp, args;
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argCopy = argv;
        for (auto& a : argCopy) args.push_back(a.data());
        args.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (fdOut >= 0) posix_spawn_file_actions_adddup2(&actions, fdOut, 3);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // A group of its own, so a stop reaches whatever it started too.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        const int rc = posix_spawn(&pid_, args[0], &actions, &attr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) pid_ = -1;
        return pid_ > 0;
    }

    pid_t pid() const { return pid_; }
    bool running()
    {
        if (pid_ <= 0) return false;
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = status;
            pid_ = -1;
            return false;
        }
        return true;
    }
    // Waits for the child to end by itself; its wait status, or nothing.
    std::optional<int> waitExit(int limitMs)
    {
        if (!WaitUntil([&] { return !running(); }, limitMs)) return std::nullopt;
        return status_;
    }
    void stop()
    {
        if (!running()) return;
        ::kill(-pid_, SIGTERM);
        if (waitExit(10000)) return;
        ::kill(-pid_, SIGKILL);
        waitExit(10000);
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace e2e
