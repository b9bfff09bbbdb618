// scripts/run and scripts/test take their number of build jobs (and, for
// scripts/test, of tests run side by side) from QM_JOBS, and refuse a count
// that is no positive whole number before they install or build anything.
// The scripts run in a copy of the tree's scripts folder whose package
// installer is a stand-in, with cmake, ctest and setarch stand-ins on the
// path that write down how they were called.
#include "e2e/E2eSession.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

using namespace e2e;

// What nproc says here: the scripts' count when QM_JOBS is not set.
std::string Processors()
{
    std::string out;
    if (std::FILE* p = ::popen("nproc", "r")) {
        char buffer[32] = {};
        if (std::fgets(buffer, sizeof buffer, p)) out = buffer;
        ::pclose(p);
    }
    return out.substr(0, out.find_first_of("\r\n"));
}

// Whether a noted call passes "-j <jobs>".
bool PassesJobs(const std::string& call, const std::string& jobs)
{
    const std::string flag = " -j " + jobs;
    const std::size_t at = call.find(flag);
    return at != std::string::npos && (at + flag.size() == call.size() || call[at + flag.size()] == ' ');
}

class ScriptJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path scripts = fs::path(E2E_SOURCE_DIR) / ".." / ".." / "scripts";
        fs::create_directories(root() / "scripts");
        fs::create_directories(bin());
        for (const char* name : {"run", "test"}) fs::copy_file(scripts / name, root() / "scripts" / name);
        // Everything the scripts call by path or by name, each noting its
        // call; cmake's "--target help" lists no target.
        stub(root() / "scripts" / "install-deps");
        stub(root() / "scripts" / "folder-graph");
        for (const char* name : {"cmake", "ctest", "setarch"}) stub(bin() / name);
        // The client scripts/run starts once built.
        fs::create_directories(root() / "build" / "release" / "main");
        stub(root() / "build" / "release" / "main" / "quillmere");
    }

    fs::path root() const { return dir_.path() / "tree"; }
    fs::path bin() const { return dir_.path() / "bin"; }
    fs::path calls() const { return dir_.path() / "calls.txt"; }

    // Runs one of the copied scripts with QM_JOBS set (or left unset when
    // null); its exit status, -1 when it did not end.
    int run(const char* script, const char* jobs, std::string& output)
    {
        const fs::path log = dir_.path() / (std::string(script) + ".log");
        fs::remove(log);
        Env env = {{"PATH", bin().string() + ":/usr/bin:/bin"},
                   {"QM_STUB_CALLS", calls().string()},
                   {"QUILLMERE_CLOUD_URL", "http://127.0.0.1:9"},  // scripts/run starts no simulator
                   {"QM_JOBS", jobs ? jobs : ""}};
        std::vector<std::string> argv = {"/bin/bash", (root() / "scripts" / script).string()};
        if (!jobs) argv = {"/usr/bin/env", "-u", "QM_JOBS", "/bin/bash", (root() / "scripts" / script).string()};
        Child child;
        if (!child.start(argv, env, log, dir_.path())) return -1;
        const std::optional<int> status = child.waitExit(120000);
        output = ReadText(log);
        if (!status || !WIFEXITED(*status)) return -1;
        return WEXITSTATUS(*status);
    }

    // The calls of `program` the stand-ins noted.
    std::vector<std::string> callsOf(const std::string& program) const
    {
        std::vector<std::string> out;
        std::istringstream in(ReadText(calls()));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(program + " ", 0) == 0) out.push_back(line);
        return out;
    }

private:
    static void stub(const fs::path& path)
    {
        std::ofstream(path) << "#!/bin/sh\necho \"$(basename \"$0\") $*\" >>\"$QM_STUB_CALLS\"\n";
        fs::permissions(path, fs::perms::owner_all);
    }

    TempDir dir_;
};

TEST_F(ScriptJobs, BothScriptsBuildAndTestWithTheJobsGiven)
{
    struct Case {
        const char* script;
        const char* jobs;
        std::string expected;
    };
    const Case cases[] = {
        {"test", "3", "3"},
        {"test", nullptr, Processors()},
        {"run", "2", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " with QM_JOBS=" + (c.jobs ? c.jobs : "(unset)"));
        fs::remove(calls());
        std::string output;
        ASSERT_EQ(run(c.script, c.jobs, output), 0) << output;
        const std::vector<std::string> builds = callsOf("cmake");
        int buildCalls = 0;
        for (const std::string& call : builds) {
            if (call.find("--build") == std::string::npos || call.find("--target help") != std::string::npos) continue;
            ++buildCalls;
            EXPECT_TRUE(PassesJobs(call, c.expected)) << call;
        }
        EXPECT_GT(buildCalls, 0) << output;
        if (std::string(c.script) == "test") {
            const std::vector<std::string> tests = callsOf("ctest");
            ASSERT_FALSE(tests.empty()) << output;
            for (const std::string& call : tests) EXPECT_TRUE(PassesJobs(call, c.expected)) << call;
            EXPECT_NE(output.find("build jobs and tests side by side: " + c.expected), std::string::npos) << output;
        }
    }
}

TEST_F(ScriptJobs, ACountThatIsNoPositiveWholeNumberIsRefusedBeforeAnyWork)
{
    for (const char* script : {"test", "run"}) {
        for (const char* jobs : {"0", "four", "-2", "3x"}) {
            SCOPED_TRACE(std::string(script) + " with QM_JOBS=" + jobs);
            fs::remove(calls());
            std::string output;
            EXPECT_EQ(run(script, jobs, output), 2) << output;
            EXPECT_NE(output.find("QM_JOBS must be a positive whole number, not '" + std::string(jobs) + "'"),
                      std::string::npos)
                << output;
            EXPECT_FALSE(fs::exists(calls())) << "it went on: " << ReadText(calls());
        }
    }
}

}  // namespace
