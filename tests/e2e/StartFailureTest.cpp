// Starts that cannot go on say why on standard error, name the day log and
// end with status 1 (not a crash, not a silent 0): no window system (told in
// sentences, not Qt's lines run together), an instance folder the user
// cannot use, a folder handed over with no client running.
#include "e2e/E2eSession.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace e2e;

struct FailedStart {
    const char* name;
    Env env;
    // Makes the instance folder under `run` unusable (null: left alone).
    bool (*spoil)(const fs::path& run, const fs::path& root);
    // What standard error must say.
    std::vector<std::string> says;
    // The client's arguments, and what the day log says of the failure.
    std::vector<std::string> args = {};
    std::string logged = "START FAILED: ";
};

TEST(StartFailure, AStartThatCannotGoOnSaysWhyAndWhereTheLogIs)
{
    // A display number nobody serves.
    int freeDisplay = 917;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(freeDisplay))) ++freeDisplay;
    const Env noWindowSystem = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", ""}};
    const Env offscreen = {{"QT_QPA_PLATFORM", "offscreen"}};
    std::vector<FailedStart> cases = {
        {"no display at all", noWindowSystem, nullptr,
         {"Orvanta cannot start: no window system can be reached", "DISPLAY=\"\"", "set DISPLAY for X11"}},
        {"a display nobody serves",
         {{"DISPLAY", ":" + std::to_string(freeDisplay)}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""},
          {"XDG_SESSION_TYPE", ""}},
         nullptr,
         {"no window system can be reached", "DISPLAY=\":" + std::to_string(freeDisplay) + "\"",
          "could not connect to the X display \":" + std::to_string(freeDisplay) + "\""}},
        {"instance folder is a link", offscreen,
         [](const fs::path& run, const fs::path& root) {
             fs::create_directories(root / "elsewhere");
             std::error_code ec;
             fs::create_directory_symlink(root / "elsewhere", run / "QuillMere", ec);
             return !ec;
         },
         {"Orvanta cannot start: the instance folder", "/run/QuillMere is a symbolic link"}},
        {"instance folder is a file", offscreen,
         [](const fs::path& run, const fs::path&) { return static_cast<bool>(std::ofstream(run / "QuillMere") << "x"); },
         {"/run/QuillMere is not a folder"}},
    };
    // A folder handed over (as the file managers' folder action does) while
    // no client runs.
    cases.push_back({"a folder handed over with no client running", offscreen, nullptr,
                     {"Orvanta is not running: the folder was not handed over"},
                     {"/tmp"},
                     "FOLDER NOT HANDED OVER: Orvanta is not running"});
    if (::geteuid() == 0)
        cases.push_back({"instance folder of another user (after su)", offscreen,
                         [](const fs::path& run, const fs::path&) {
                             fs::create_directories(run / "QuillMere");
                             return ::chown((run / "QuillMere").c_str(), 65534, 65534) == 0;
                         },
                         {"/run/QuillMere belongs to another user (uid 65534"}});

    for (const FailedStart& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = qmtest::makeTempDir("qm-start-");
        const fs::path run = root / "run";
        fs::create_directories(run);
        ::chmod(run.c_str(), 0700);
        if (c.spoil) {
            ASSERT_TRUE(c.spoil(run, root));
        }
        Env env = {{"QUILLMERE_HOME", (root / "home").string()},
                   {"XDG_RUNTIME_DIR", run.string()},
                   {"HOME", (root / "user").string()},
                   {"XDG_CONFIG_HOME", (root / "user" / ".config").string()},
                   {"XDG_DATA_HOME", (root / "user" / ".local/share").string()}};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const fs::path out = root / "stderr.txt";
        Child client;
        std::vector<std::string> argv = {CLIENT_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(client.start(argv, env, out));
        const std::optional<int> status = client.waitExit(60000);
        ASSERT_TRUE(status) << "the client did not end";
        const std::string said = ReadText(out);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status << "\n" << said;
        for (const std::string& text : c.says) EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << said;
        EXPECT_EQ(said.find("Reinstalling"), std::string::npos) << said;
        for (const char* never : {"..", " ;", "even though it was found"})
            EXPECT_EQ(said.find(never), std::string::npos) << never << "\n" << said;
        // The day log it names holds the same reason.
        const std::string marker = "The log: ";
        const size_t at = said.find(marker);
        ASSERT_NE(at, std::string::npos) << said;
        const fs::path log = said.substr(at + marker.size(), said.find('\n', at) - at - marker.size());
        EXPECT_EQ(log.string().rfind((root / "home").string(), 0), 0u) << log;
        EXPECT_NE(ReadText(log).find(c.logged), std::string::npos) << log;
        std::error_code ec;
        if (fs::exists(run / "QuillMere")) ::chown((run / "QuillMere").c_str(), ::geteuid(), ::getegid());
        fs::remove_all(root, ec);
    }
}

}  // namespace
