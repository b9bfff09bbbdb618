// The single-instance rule across real processes: the probe program does
// what the client's process entry does with the command line and the
// single-instance socket, and these tests start it as first and second
// instances.

#include "platform/ui/SingleInstanceEntry.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/PollUntil.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

// Polls `cond` until it holds or a generous limit passes.
bool waitUntil(const std::function<bool()>& cond) {
    return qmtest::pollUntil(cond, std::chrono::seconds(60), std::chrono::milliseconds(20));
}

// One probe process; killed when still running at the end of a test.
class Probe {
public:
    explicit Probe(pid_t pid) : pid_(pid) {}
    ~Probe() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the end (generous limit). False when it did not end.
    bool wait() {
        return waitUntil([this] {
            if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
            return ended_;
        });
    }
    // Exit code, or -1 when it did not end normally.
    int exitCode() {
        if (!wait()) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    void killHard() {
        ::kill(pid_, SIGKILL);
        wait();
    }

private:
    pid_t pid_;
    int status_ = -1;
    bool ended_ = false;
};

struct Start {
    std::vector<std::string> args;          // what the context-menu entry passes
    std::map<std::string, std::string> env; // added to, or replacing, the test's
    std::vector<std::string> unset;         // removed from the test's
    fs::path cwd;                           // empty: the test's
    uid_t uid = 0;                          // 0: the test's user
};

// A start with a command line and nothing else changed.
Start cmd(std::vector<std::string> args, fs::path cwd = {}) {
    Start s;
    s.args = std::move(args);
    s.cwd = std::move(cwd);
    return s;
}

class InstanceProcessTest : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path runtime = tmp.path() / "run";
    fs::path home = tmp.path() / "home";
    fs::path files = tmp.path() / "files";
    fs::path out = tmp.path() / "received.txt";

    void SetUp() override {
        ASSERT_FALSE(tmp.path().empty());
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        fs::create_directories(home);
        fs::create_directories(files);
    }

    std::map<std::string, std::string> baseEnv() const {
        std::map<std::string, std::string> env{
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"QUILLMERE_HOME", home.string()},
            {"HOME", home.string()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"QM_PROBE_OUT", out.string()},
        };
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* v = std::getenv(name)) env[name] = v;
        return env;
    }

    // Starts the probe with fork and exec, no shell in between.
    std::unique_ptr<Probe> start(const Start& s) const {
        std::map<std::string, std::string> env = baseEnv();
        for (const auto& [k, v] : s.env) env[k] = v;
        for (const auto& k : s.unset) env.erase(k);
        std::vector<std::string> argStore{QM_INSTANCE_PROBE};
        argStore.insert(argStore.end(), s.args.begin(), s.args.end());
        std::vector<std::string> envStore;
        for (const auto& [k, v] : env) envStore.push_back(k + "=" + v);
        std::vector<char*> argv, envp;
        for (auto& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envStore) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string cwd = s.cwd.string();
        const uid_t uid = s.uid;

        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only plain system calls between fork and exec.
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                             ::setresuid(uid, uid, uid) != 0))
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        EXPECT_GT(pid, 0);
        return std::make_unique<Probe>(pid);
    }

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }

    bool waitForLines(std::size_t n) const {
        return waitUntil([&] { return lines().size() >= n; });
    }

    // A first instance that ends after `count` messages; waits until it
    // listens (its report is the `nth` line of the file).
    std::unique_ptr<Probe> startFirst(int count, std::size_t nth = 1) const {
        Start s;
        s.env["QM_PROBE_COUNT"] = std::to_string(count);
        auto probe = start(s);
        EXPECT_TRUE(waitForLines(nth)) << "the first instance did not come up";
        EXPECT_EQ(lines().size() >= nth ? lines()[nth - 1] : "", "listening");
        return probe;
    }

    // A second start; returns its exit code.
    int second(Start s) const { return start(s)->exitCode(); }
};

}  // namespace

TEST_F(InstanceProcessTest, SecondStartHandsItsFolderOverAndLeaves) {
    const fs::path plain = files / "plain";
    const fs::path cjk = files / "照片 2024" / "家庭 相册";
    fs::create_directories(plain);
    fs::create_directories(cjk);

    struct Case {
        const char* what;
        std::vector<std::string> args;
        fs::path cwd;
        fs::path expected;
    };
    const Case cases[] = {
        {"plain absolute path", {plain.string()}, {}, plain},
        {"blanks and CJK in one argument", {cjk.string()}, {}, cjk},
        {"unquoted, split at the blanks", {(files / "照片").string(), "2024/家庭", "相册"}, {}, cjk},
        {"relative to the working folder", {"plain"}, files, plain},
        {"with \"..\" and a trailing slash", {(files / "照片 2024" / ".." / "plain").string() + "/"}, {}, plain},
    };
    auto first = startFirst(static_cast<int>(std::size(cases)) + 1);

    std::size_t expectedLines = 1;
    for (const Case& c : cases) {
        EXPECT_EQ(second(cmd(c.args, c.cwd)), 0) << c.what;
        ++expectedLines;
        ASSERT_TRUE(waitForLines(expectedLines)) << c.what;
        EXPECT_EQ(lines()[expectedLines - 1], "folder " + c.expected.string()) << c.what;
    }
    // Without a folder the second start only brings the first to the front.
    EXPECT_EQ(second({}), 0);
    ASSERT_TRUE(waitForLines(expectedLines + 1));
    EXPECT_EQ(lines().back(), "activate");

    // The first got all it waited for and ended on its own.
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(lines().size(), expectedLines + 1);
}

TEST_F(InstanceProcessTest, FoldersTheFirstMustNotTakeAreRefused) {
    const fs::path plain = files / "plain";
    fs::create_directories(plain);
    std::ofstream(files / "note.txt") << "not a folder";
    // "link/../plain" reads as files/plain but the file system takes it to
    // files/deep/plain.
    fs::create_directories(files / "deep" / "inner");
    fs::create_directories(files / "deep" / "plain");
    fs::create_directory_symlink(files / "deep" / "inner", files / "link");
    auto first = startFirst(4);

    // A command line that names no folder counts as none: only activation.
    EXPECT_EQ(second(cmd({(files / "missing").string()})), 0);
    EXPECT_EQ(second(cmd({(files / "note.txt").string()})), 0);
    EXPECT_EQ(second(cmd({(files / "link" / ".." / "plain").string()})), 0);
    ASSERT_TRUE(waitForLines(4));

    // A sender that does not apply those rules gets a refusal, and nothing
    // reaches the running instance.
    const std::vector<std::string> unfair = {
        "plain",
        (files / "x" / ".." / "plain").string(),
        (files / "." / "plain").string(),
        (files / "missing").string(),
        (files / "note.txt").string(),
    };
    for (const std::string& folder : unfair)
    {
        Start s = cmd({folder}, files);
        s.env["QM_PROBE_RAW"] = "1";
        EXPECT_EQ(second(s), 3) << folder;
    }

    EXPECT_EQ(second(cmd({plain.string()})), 0);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"listening", "activate", "activate", "activate",
                                                 "folder " + plain.string()}));
}

TEST_F(InstanceProcessTest, KilledFirstInstanceIsTakenOver) {
    const fs::path plain = files / "plain";
    fs::create_directories(plain);

    // A folder with nobody running is dropped; that start does not stay.
    EXPECT_EQ(second(cmd({plain.string()})), 0);
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(fs::exists(runtime / "QuillMere" / "instance.sock"));

    auto crashed = startFirst(1);
    crashed->killHard();
    ASSERT_TRUE(fs::exists(runtime / "QuillMere" / "instance.sock")) << "the killed instance left its socket";

    auto next = startFirst(1, 2);
    EXPECT_EQ(second(cmd({plain.string()})), 0);
    EXPECT_EQ(next->exitCode(), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"listening", "listening", "folder " + plain.string()}));
}

TEST_F(InstanceProcessTest, SimultaneousStartsLeaveOneRunningInstance) {
    // With a runtime folder, and without one (the data folder holds the socket).
    for (const bool withRuntime : {true, false}) {
        SCOPED_TRACE(withRuntime ? "runtime folder" : "data folder");
        fs::remove(out);
        Start s;
        s.env["QM_PROBE_COUNT"] = "3";
        if (!withRuntime) s.unset.push_back("XDG_RUNTIME_DIR");
        std::vector<std::unique_ptr<Probe>> probes;
        for (int i = 0; i < 4; ++i) probes.push_back(start(s));
        for (auto& p : probes) EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(lines(), (std::vector<std::string>{"listening", "activate", "activate", "activate"}));
        if (!withRuntime) {
            EXPECT_TRUE(fs::is_directory(home / "run"));
        }
    }
}

TEST_F(InstanceProcessTest, AnotherUserNeitherHandsOverNorTakesTheSocket) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
    const fs::path plain = files / "plain";
    fs::create_directories(plain);
    const fs::path otherRuntime = tmp.path() / "other-run";
    ASSERT_EQ(::mkdir(otherRuntime.c_str(), 0700), 0);
    ASSERT_EQ(::chown(otherRuntime.c_str(), kNobody, kNobody), 0);
    ::chmod(tmp.path().c_str(), 0711);  // the other user may pass through, not list

    auto first = startFirst(1);
    const fs::path socket = runtime / "QuillMere" / "instance.sock";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        fs::path runtimeDir;
        mode_t runtimeMode;
        int exitCode;
    };
    const Case cases[] = {
        // The first's runtime folder: the other user cannot even look in.
        {"closed runtime folder, with a folder", {"/tmp"}, runtime, 0700, 5},
        // It can look in, but the socket folder is not its own.
        {"open runtime folder, without a folder", {}, runtime, 0755, 5},
        {"open runtime folder, with a folder", {"/tmp"}, runtime, 0755, 5},
        // Its own runtime folder: nobody of its own runs, the folder is dropped.
        {"own runtime folder", {"/tmp"}, otherRuntime, 0700, 0},
    };
    for (const Case& c : cases) {
        ::chmod(c.runtimeDir.c_str(), c.runtimeMode);
        Start s = cmd(c.args);
        s.env = {{"XDG_RUNTIME_DIR", c.runtimeDir.string()}, {"QM_PROBE_LIMIT_MS", "20000"}};
        s.uid = kNobody;
        const int code = second(s);
        if (code == 126 || code == 127) GTEST_SKIP() << "the other user cannot run the probe here";
        EXPECT_EQ(code, c.exitCode) << c.what;
        EXPECT_TRUE(fs::exists(socket)) << c.what;
        EXPECT_EQ(lines(), std::vector<std::string>{"listening"}) << c.what;
    }
    ::chmod(runtime.c_str(), 0700);

    // The first still serves its own user.
    EXPECT_EQ(second(cmd({plain.string()})), 0);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"listening", "folder " + plain.string()}));
}
