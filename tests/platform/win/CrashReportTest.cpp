/*
 * Checks the crash handler: reports are named by local date inside the data folder, raised signals
 * and a real memory fault each leave a report naming the signal with a backtrace while the process
 * still ends by that signal, and the report path can be moved after install. Every crash happens
 * in a forked child so the test process survives it; the parent then reads the report for the
 * current date.
 */
#include "platform/win/CrashReport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"
#include "support/Slurp.h"

namespace {

// Runs `crash` in a child with the handler installed; returns the signal
// that ended the child (0 when it did not end by a signal).
template <class F>
int crashInChild(F crash) {
    // The child installs the handler itself, so the test process never runs with it; _exit(0)
    // after crash() is reached only when the crash did not end the child.
    pid_t pid = ::fork();
    if (pid == 0) {
        InstallCrashHandler();
        crash();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A result of 0 means the child exited normally, which fails the EXPECT_EQ against the signal
    // in every caller.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

TEST(CrashReport, DumpPathIsTheLocalDateInTheDataFolder) {
    TempDir dir;
    ScopedEnv home("QUILLMERE_HOME", dir.path().string());
    // TZ CST-8 with tzset makes local time a fixed UTC+8 whatever the machine zone, so the date
    // boundaries below are the same everywhere.
    ScopedEnv tz("TZ", "CST-8");
    ::tzset();
    EXPECT_EQ(DumpFilePathFor(1700000000), dir.path() / "2023-11-15.dmp");  // 06:13 in UTC+8
    EXPECT_EQ(DumpFilePathFor(1699990000), dir.path() / "2023-11-15.dmp");  // 03:26 in UTC+8
    EXPECT_EQ(DumpFilePathFor(1699970000), dir.path() / "2023-11-14.dmp");  // 21:53 of the day before
}

TEST(CrashReport, SignalsWriteAReportAndStillEndTheProcess) {
    struct Case { int sig; const char* name; };
    const Case cases[] = {{SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"}, {SIGBUS, "SIGBUS"},
                          {SIGILL, "SIGILL"}};
    for (const auto& c : cases) {
        TempDir dir;
        ScopedEnv home("QUILLMERE_HOME", dir.path().string());
        int ended = crashInChild([&] { ::raise(c.sig); });
        EXPECT_EQ(ended, c.sig) << c.name;
        // The report is looked up by the current time, so it is expected under the same local date
        // as the child's crash.
        std::string report = slurp(DumpFilePathFor(static_cast<long long>(::time(nullptr))));
        // The expected line joins the number and the name, for example "signal: 11 (SIGSEGV)" for
        // a segmentation fault on Linux.
        EXPECT_NE(report.find(std::string("signal: ") + std::to_string(c.sig) + " (" + c.name + ")"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
    }
}

TEST(CrashReport, RealFaultIsReported) {
    TempDir dir;
    ScopedEnv home("QUILLMERE_HOME", dir.path().string());
    int ended = crashInChild([] {
        // A write to a page without access rights: a real fault that the
        // sanitizers leave to the kernel.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    });
    EXPECT_EQ(ended, SIGSEGV);
    std::string report = slurp(DumpFilePathFor(static_cast<long long>(::time(nullptr))));
    EXPECT_NE(report.find("(SIGSEGV)"), std::string::npos) << report;
}

TEST(CrashReport, PathCanBeMovedAfterInstall) {
    TempDir dir;
    ScopedEnv home("QUILLMERE_HOME", dir.path().string());
    auto other = dir.path() / "elsewhere.dmp";
    int ended = crashInChild([&] {
        // crashInChild has already called InstallCrashHandler, so this moves the path after
        // install; the report must then appear at elsewhere.dmp.
        SetCrashReportPath(other);
        ::raise(SIGABRT);
    });
    EXPECT_EQ(ended, SIGABRT);
    EXPECT_NE(slurp(other).find("(SIGABRT)"), std::string::npos);
}
