/*
 * Writes a plain-text crash report from a signal handler, then lets the signal end the process as
 * it would have done without the handler. The path is prepared outside the handler:
 * SetCrashReportPath copies it into one of two static buffers under a mutex and publishes the
 * buffer's index atomically, and onCrash only reads the published buffer and uses open, write,
 * backtrace and sigaction. InstallCrashHandler sets today's path, loads backtrace's unwinder, sets
 * up an alternate stack and installs onCrash for every signal in kSignals.
 */
#include "platform/win/CrashReport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/win/AppData.h"

namespace {

// Two path buffers; the handler reads the one `current` names, writers fill
// the other and then switch, so the handler never sees half a path.
constexpr size_t kPathMax = 4096;
char g_paths[2][kPathMax];
// -1 until the first SetCrashReportPath; until then the handler writes nothing and only re-raises.
std::atomic<int> g_current{-1};
// Only writers take this lock; the handler never does, since it may interrupt a thread that holds
// it.
std::mutex g_pathLock;

const int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        default: return "signal";
    }
}

void writeAll(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        // A failed or zero-length write ends the output quietly, with no retry.
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void writeText(int fd, const char* s) { writeAll(fd, s, std::strlen(s)); }

// Decimal text of a number without library calls.
void writeNumber(int fd, long value) {
    char buf[24];
    // For -42, v becomes 42 through unsigned negation (which also covers the most negative long);
    // digits go right to left as '2' at 23, '4' at 22, then '-' at 21, and 24 - 21 = 3 bytes "-42"
    // are written. The i > 1 bound keeps room for the sign.
    int i = sizeof buf;
    bool negative = value < 0;
    unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        buf[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && i > 1);
    if (negative) buf[--i] = '-';
    writeAll(fd, buf + i, sizeof buf - static_cast<size_t>(i));
}

void onCrash(int sig, siginfo_t* info, void*) {
    int idx = g_current.load(std::memory_order_acquire);
    if (idx >= 0) {
        // O_APPEND: several crashes on one day add to the same file.
        int fd = ::open(g_paths[idx], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeText(fd, "QuillMere crash report\nsignal: ");
            writeNumber(fd, sig);
            writeText(fd, " (");
            writeText(fd, signalName(sig));
            writeText(fd, ")\npid: ");
            writeNumber(fd, static_cast<long>(::getpid()));
            writeText(fd, "\ntime: ");
            writeNumber(fd, static_cast<long>(::time(nullptr)));
            if (info != nullptr) {
                writeText(fd, "\nfault address: ");
                // The address is printed as a signed decimal, so a high address can show as
                // negative.
                writeNumber(fd, static_cast<long>(reinterpret_cast<intptr_t>(info->si_addr)));
            }
            writeText(fd, "\nbacktrace:\n");
            void* frames[64];
            // At most 64 frames; deeper stacks are cut off.
            int n = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, n, fd);
            writeText(fd, "\n");
            ::close(fd);
        }
    }
    // Take the default course: the signal is raised again on return (or now,
    // for a signal sent by raise/kill).
    struct sigaction dfl {};
    // The process then ends with the original signal's status, as if no handler had been
    // installed.
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

}  // namespace

std::filesystem::path DumpFilePathFor(long long t) {
    time_t tt = static_cast<time_t>(t);
    struct tm tmv {};
    // If localtime_r fails, the file is named 0000-00-00.dmp.
    char date[32] = "0000-00-00";
    if (::localtime_r(&tt, &tmv) != nullptr)
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", tmv.tm_year + 1900, tmv.tm_mon + 1,
                      tmv.tm_mday);
    return GetAppDataRoot() / (std::string(date) + ".dmp");
}

void SetCrashReportPath(const std::filesystem::path& path) {
    const std::string s = path.string();
    // A path too long for the buffer is dropped, and the previous path stays in force.
    if (s.size() >= kPathMax) return;
    std::lock_guard<std::mutex> lk(g_pathLock);
    // Fills the buffer that is not published, so a handler running during the copy still reads a
    // whole path.
    int next = g_current.load() == 0 ? 1 : 0;
    std::memcpy(g_paths[next], s.c_str(), s.size() + 1);
    g_current.store(next, std::memory_order_release);
}

bool InstallCrashHandler() {
    SetCrashReportPath(DumpFilePathFor(static_cast<long long>(::time(nullptr))));
    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void* warm[2];
    ::backtrace(warm, 2);

    // call_once: the 64 KiB stack is allocated and registered once, however often
    // InstallCrashHandler runs, and is never freed; sigaltstack applies to the calling thread
    // only.
    static std::once_flag stackOnce;
    std::call_once(stackOnce, [] {
        static char* altStack = new char[1 << 16];
        stack_t ss {};
        ss.ss_sp = altStack;
        ss.ss_size = 1 << 16;
        ss.ss_flags = 0;
        ::sigaltstack(&ss, nullptr);
    });

    bool ok = true;
    for (int sig : kSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = onCrash;
        // SA_ONSTACK runs the handler on that stack so a stack overflow still gets a report;
        // SA_RESETHAND restores the default action on entry, so a fault inside the handler ends
        // the process instead of re-entering it.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        // One failed sigaction makes the result false, but the remaining signals are still
        // installed.
        if (::sigaction(sig, &sa, nullptr) != 0) ok = false;
    }
    return ok;
}
