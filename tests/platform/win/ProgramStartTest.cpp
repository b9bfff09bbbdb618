/*
 * Tests starting external programs through StartProgram, FindProgram, OpenWithDefaultApplication
 * and StartRemoteDesktop. ScriptBin makes a temporary bin folder for copies of an sh script. The
 * script writes its arguments, its parent, its session and whether descriptor 200 is open into
 * files named from QM_ARGV_OUT, and arguments() waits for that record. The checks require
 * arguments to arrive unchanged with no shell syntax run, and the program to run detached in
 * another session without inherited descriptors. Failures must be reported as errno values.
 */
#include "platform/win/ProgramStart.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/PollUntil.h"
#include "support/TempDir.h"
#include "platform/win/ImplementerSettings.h"
#include "support/Slurp.h"

namespace fs = std::filesystem;

namespace {

// Records its arguments NUL-separated in $QM_ARGV_OUT, plus its parent,
// its session and whether descriptor 200 was inherited. The final rename
// makes the record appear complete.
const char* kEchoScript = R"(#!/bin/sh
out="$QM_ARGV_OUT"
printf '%s\0' "$@" > "$out.tmp"
echo "$PPID" > "$out.ppid"
cut -d' ' -f6 /proc/$$/stat > "$out.sid"
if [ -e /proc/self/fd/200 ]; then echo yes > "$out.leak"; else echo no > "$out.leak"; fi
mv "$out.tmp" "$out"
)";

// Each part must end in a NUL, as the script's printf writes after every argument, so an empty
// argument yields an empty part.
std::vector<std::string> splitNul(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\0') {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

struct ScriptBin {
    TempDir dir;
    fs::path bin = dir.path() / "bin";
    fs::path out = dir.path() / "argv.out";
    ScopedEnv outEnv{"QM_ARGV_OUT", out.string()};
    ScopedEnv home{"QUILLMERE_HOME", (dir.path() / "home").string()};

    ScriptBin() { fs::create_directories(bin); }

    fs::path addScript(const std::string& name) {
        fs::path p = bin / name;
        std::ofstream(p) << kEchoScript;
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }

    // Waits for the record of one run, then its arguments.
    std::vector<std::string> arguments() {
        // Polls every 5 ms for up to 60 seconds, since the program runs detached and is not waited
        // for.
        EXPECT_TRUE(qmtest::pollUntil([&] { return fs::exists(out); }, std::chrono::seconds(60),
                                      std::chrono::milliseconds(5)))
            << "the program did not run";
        return splitNul(slurp(out));
    }
};

}  // namespace

TEST(ProgramStart, ArgumentsReachTheProgramUnchanged) {
    ScriptBin s;
    fs::path script = s.addScript("echoargs");
    const fs::path pwned = s.dir.path() / "PWNED";
    // Spaces, quotes, shell operators, both forms of command substitution, an empty string, a
    // newline, a glob and an option-like word must all arrive as separate, unchanged arguments.
    // Any shell expansion would alter them or create pwned.
    const std::vector<std::string> args = {
        "plain",
        "with space",
        "quote\"d and 'single'",
        "semi;colon && echo hi",
        "$(touch " + pwned.string() + ")",
        "`touch " + pwned.string() + "`",
        "",
        "new\nline",
        "*",
        "-v",
        "\xE4\xB8\xAD\xE6\x96\x87 \\ back",
    };
    int err = -1;
    ASSERT_TRUE(StartProgram(script.string(), args, &err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(s.arguments(), args);
    EXPECT_FALSE(fs::exists(pwned));
}

TEST(ProgramStart, ProgramRunsDetachedWithoutOurDescriptors) {
    ScriptBin s;
    s.addScript("echoargs");
    ScopedEnv path("PATH", s.bin.string() + ":/usr/bin:/bin");
    int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
    ASSERT_GE(leaked, 0);
    // Descriptor 200 stays open across StartProgram; the script's 'no' shows the program did not
    // inherit it.
    ASSERT_EQ(::dup2(leaked, 200), 200);
    ::close(leaked);

    ASSERT_TRUE(StartProgram("echoargs", {"x"}));
    ::close(200);
    EXPECT_EQ(s.arguments(), std::vector<std::string>{"x"});
    // A parent other than this process and a session other than ours show the program was
    // detached.
    EXPECT_NE(std::stol(slurp(s.out.string() + ".ppid")), static_cast<long>(::getpid()));
    EXPECT_NE(std::stol(slurp(s.out.string() + ".sid")), static_cast<long>(::getsid(0)));
    EXPECT_EQ(slurp(s.out.string() + ".leak"), "no\n");
}

TEST(ProgramStart, FailuresAreReported) {
    ScriptBin s;
    fs::path plain = s.dir.path() / "notexec";
    std::ofstream(plain) << "#!/bin/sh\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    ScopedEnv path("PATH", s.bin.string());
    s.addScript("echoargs");

    struct Case {
        std::string program;
        std::vector<std::string> args;
        int error;
    };
    // Expected errors traced: ENOENT for a name not on PATH or a missing path, and EACCES for a
    // file without execute permission. EINVAL covers an empty name or an embedded NUL in the
    // program or an argument.
    const Case cases[] = {
        {"no-such-program-qm", {}, ENOENT},
        {(s.dir.path() / "missing").string(), {}, ENOENT},
        {plain.string(), {}, EACCES},
        {"", {}, EINVAL},
        {"echoargs", {std::string("a\0b", 3)}, EINVAL},
        {std::string("echo\0args", 9), {}, EINVAL},
    };
    for (const auto& c : cases) {
        int err = 0;
        EXPECT_FALSE(StartProgram(c.program, c.args, &err)) << c.program;
        EXPECT_EQ(err, c.error) << c.program;
    }
    EXPECT_FALSE(fs::exists(s.out));

    // An empty PATH entry is the current folder: never searched.
    fs::path cwd = fs::current_path();
    // The current folder holds echoargs, so an empty result shows the empty PATH entry was not
    // searched.
    fs::current_path(s.bin);
    ScopedEnv emptyEntry("PATH", ":/nonexistent-qm");
    EXPECT_EQ(FindProgram("echoargs"), "");
    fs::current_path(cwd);
}

TEST(ProgramStart, OpenAndRemoteDesktopStartTheirPrograms) {
    ScriptBin s;
    s.addScript("xdg-open");
    s.addScript("xfreerdp");
    fs::path custom = s.addScript("my-rdp");
    ScopedEnv path("PATH", s.bin.string() + ":/usr/bin:/bin");
    ScopedEnv rdpEnv("QUILLMERE_REMOTE_DESKTOP", "");
    ReloadImplementerSettings();

    // A relative name that looks like an option reaches xdg-open as an
    // absolute path.
    fs::path cwd = fs::current_path();
    fs::current_path(s.dir.path());
    ASSERT_TRUE(OpenWithDefaultApplication("-rf report.pdf"));
    fs::current_path(cwd);
    EXPECT_EQ(s.arguments(), std::vector<std::string>{(s.dir.path() / "-rf report.pdf").string()});
    fs::remove(s.out);

    // xfreerdp is the default program and receives host and port after /v:.
    ASSERT_TRUE(StartRemoteDesktop(RemoteDesktopAddress("192.168.1.20", 3389)));
    EXPECT_EQ(s.arguments(), std::vector<std::string>{"/v:192.168.1.20:3389"});
    fs::remove(s.out);

    SetImplementerSetting(qm_settings::kRemoteDesktopProgramKey, custom.string());
    bool started = StartRemoteDesktop("127.0.0.1:40001");
    // Cleared before the assertion, so a failing start cannot leave the setting in place for later
    // tests.
    SetImplementerSetting(qm_settings::kRemoteDesktopProgramKey, "");
    ASSERT_TRUE(started);
    EXPECT_EQ(s.arguments(), std::vector<std::string>{"/v:127.0.0.1:40001"});

    // IPv6 hosts get brackets before the port, and a host already in brackets is not bracketed
    // again.
    EXPECT_EQ(RemoteDesktopAddress("::1", 3389), "[::1]:3389");
    EXPECT_EQ(RemoteDesktopAddress("[fe80::1]", 3390), "[fe80::1]:3390");
    EXPECT_FALSE(OpenWithDefaultApplication(""));
}
