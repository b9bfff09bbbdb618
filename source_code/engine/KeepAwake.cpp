#include "engine/KeepAwake.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "quillmerecommon/Logger.h"

extern char** environ;

namespace {

std::atomic<KeepAwakeBackend> g_backend{nullptr};
std::atomic<std::uint32_t> g_state{ES_CONTINUOUS};

std::mutex g_inhibitLock;
pid_t g_inhibitor = -1;
int g_inhibitorPipe = -1;  // write end; the child holds the inhibitor until it closes

// Holds a logind inhibitor while a child program runs. The child reads its
// standard input from a pipe of ours, so it also ends (and the inhibitor is
// released) when this process ends without releasing it.
void logindBackend(std::uint32_t flags) {
    std::lock_guard<std::mutex> g(g_inhibitLock);
    const bool hold = (flags & ES_SYSTEM_REQUIRED) != 0;
    if (hold && g_inhibitor < 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        const char* argv[] = {"systemd-inhibit", "--what=idle:sleep", "--who=QuillMere",
                              "--why=Automatic backup is uploading", "--mode=block", "cat", nullptr};
        pid_t pid = -1;
        int rc = posix_spawnp(&pid, "systemd-inhibit", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (rc == 0) {
            g_inhibitor = pid;
            g_inhibitorPipe = fds[1];
        } else {
            close(fds[1]);
            QM_LOG("keep-awake: systemd-inhibit is not available");
        }
    } else if (!hold && g_inhibitor > 0) {
        close(g_inhibitorPipe);
        g_inhibitorPipe = -1;
        kill(g_inhibitor, SIGTERM);
        waitpid(g_inhibitor, nullptr, 0);
        g_inhibitor = -1;
    }
}

}  // namespace

std::uint32_t SetThreadExecutionState(std::uint32_t flags) {
    KeepAwakeBackend b = g_backend.load();
    if (b)
        b(flags);
    else
        logindBackend(flags);
    return g_state.exchange(flags);
}

void SetKeepAwakeBackend(KeepAwakeBackend backend) { g_backend.store(backend); }
