/*
 * Starts programs detached by a double fork: the middle process calls setsid, forks the grandchild
 * that runs execve and exits at once, so the caller reaps only the middle process. A close-on-exec
 * pipe reports the outcome: end of file with no data means execve succeeded, and a whole int is
 * the errno of a failed fork or execve. Argument memory is built before forking, as the children
 * may only make async-signal-safe calls.
 */
#include "platform/win/ProgramStart.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/win/ImplementerSettings.h"

extern char** environ;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void setError(int* error, int value) {
    if (error != nullptr) *error = value;
}

// Writes all of `len` bytes (async-signal-safe).
void writeAllTo(int fd, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = ::write(fd, p, len);
        // A signal during write is retried; any other error or a zero-byte write gives up
        // silently, as the child has nowhere to report it.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        len -= static_cast<size_t>(n);
    }
}

// Runs in the forked grandchild: only async-signal-safe calls until execve.
[[noreturn]] void execInChild(const char* path, char* const argv[], int nullFd, int statusFd) {
    // Blocked signals and ignored dispositions survive execve, so the started program gets an
    // empty mask and default handling; SIGKILL and SIGSTOP cannot be changed.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        sigaction(sig, &dfl, nullptr);
    }
    if (nullFd >= 0) ::dup2(nullFd, STDIN_FILENO);
    // Descriptors this process opened without close-on-exec (a lock file, a
    // socket) must not live on in the started program.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != statusFd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::execve(path, argv, environ);
    // Reached only when execve failed: its errno goes up the pipe and 127 becomes the exit status.
    int err = errno;
    writeAllTo(statusFd, &err, sizeof err);
    ::_exit(127);
}

}  // namespace

std::string FindProgram(const std::string& program) {
    if (program.empty()) return std::string();
    if (program.find('/') != std::string::npos)
        return isExecutableFile(program) ? program : std::string();
    const char* env = std::getenv("PATH");
    std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // Example: PATH "/usr/bin::/bin" tries "/usr/bin/prog", skips the empty entry, then tries
    // "/bin/prog"; after the last entry start becomes size + 1 and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + program;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::string();
}

namespace {
std::atomic<ProgramLauncher> g_launcher{nullptr};
}  // namespace

void SetProgramLauncher(ProgramLauncher launcher) { g_launcher.store(launcher); }

bool StartProgram(const std::string& program, const std::vector<std::string>& args, int* error) {
    setError(error, 0);
    // argv entries are C strings, so an embedded NUL would silently cut the name or an argument
    // short.
    if (program.empty() || program.find('\0') != std::string::npos) {
        setError(error, EINVAL);
        return false;
    }
    for (const auto& a : args) {
        if (a.find('\0') != std::string::npos) {
            setError(error, EINVAL);
            return false;
        }
    }
    if (ProgramLauncher launcher = g_launcher.load()) return launcher(program, args, error);
    std::string path = FindProgram(program);
    if (path.empty()) {
        struct stat st {};
        // Only a name with '/' is looked at on disk: a file that exists but is not an executable
        // regular file gives EACCES, anything else ENOENT.
        bool exists = program.find('/') != std::string::npos && ::stat(program.c_str(), &st) == 0;
        setError(error, exists ? EACCES : ENOENT);
        return false;
    }

    // Everything the child needs is prepared here: after fork only
    // async-signal-safe calls are allowed.
    std::vector<std::string> store;
    // store owns the strings and argv points into them, so both must stay alive and unchanged
    // until the fork.
    store.reserve(args.size() + 1);
    store.push_back(program);
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);

    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) {
        setError(error, errno);
        return false;
    }
    int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    pid_t middle = ::fork();
    if (middle < 0) {
        setError(error, errno);
        ::close(status[0]);
        ::close(status[1]);
        if (nullFd >= 0) ::close(nullFd);
        return false;
    }
    if (middle == 0) {
        // The middle process starts the program in a new session and ends at
        // once, so the program is nobody's child here.
        ::close(status[0]);
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild == 0) execInChild(path.c_str(), argv.data(), nullFd, status[1]);
        if (grandchild < 0) {
            int err = errno;
            writeAllTo(status[1], &err, sizeof err);
        }
        ::_exit(0);
    }

    ::close(status[1]);
    // The caller's own write end must be closed, or the read below would never see end of file.
    if (nullFd >= 0) ::close(nullFd);
    int wstatus = 0;
    while (::waitpid(middle, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // End of file: the program was executed (the write end closed on exec).
    int childError = 0;
    size_t got = 0;
    for (;;) {
        // Collects up to one int across short reads; it returns once the grandchild has executed
        // or written its errno.
        ssize_t n = ::read(status[0], reinterpret_cast<char*>(&childError) + got, sizeof childError - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got == sizeof childError) break;
    }
    ::close(status[0]);
    if (got == sizeof childError) {
        // An errno of 0 would read as success, so it is reported as ECHILD.
        setError(error, childError != 0 ? childError : ECHILD);
        return false;
    }
    return true;
}

bool OpenWithDefaultApplication(const std::filesystem::path& file, int* error) {
    if (file.empty()) {
        setError(error, EINVAL);
        return false;
    }
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(file, ec);
    if (ec) {
        setError(error, ec.value());
        return false;
    }
    return StartProgram("xdg-open", {full.string()}, error);
}

bool StartRemoteDesktop(const std::string& address, int* error) {
    std::string program = GetRemoteDesktopProgram();
    if (program.empty()) program = qm_settings::kDefaultRemoteDesktopProgram;
    return StartProgram(program, {"/v:" + address}, error);
}

std::string RemoteDesktopAddress(const std::string& host, int port) {
    // A host holding ':' and not already bracketed is taken as IPv6: ("::1", 3389) gives
    // "[::1]:3389", ("pc1", 3389) gives "pc1:3389".
    bool ipv6 = host.find(':') != std::string::npos && host[0] != '[';
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}
