// A folder name is only a folder name: the folder actions the real client
// writes for each file manager, run through that file manager's own rule
// for its field codes (GLib's desktop-entry launcher, Caja's action runner,
// and the documented rules of Dolphin's service menus, Nemo's actions and
// Thunar's custom actions; FileManagerRules.h), start the real client with
// the chosen folder after "--", and the running instance (the single-
// instance probe) receives exactly that folder, for names that hold quotes,
// backslashes, shell syntax, line breaks, per cent signs and a leading "-".
// The program's own path holds such characters too. And the client hands Qt
// none of its command line: Qt's options, before "--" or as folder names
// after it, are not taken.
#include "e2e/E2eSession.h"
#include "e2e/FileManagerRules.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <sys/stat.h>

#include <map>

namespace {

using namespace e2e;

// `base` with the variables of `over` set (replaced where `base` has them).
Env Overlay(Env base, const Env& over)
{
    for (const auto& [key, value] : over) {
        bool set = false;
        for (auto& entry : base)
            if (entry.first == key) {
                entry.second = value;
                set = true;
            }
        if (!set) base.emplace_back(key, value);
    }
    return base;
}

// Folder names a user (or whoever named a folder the user opens) may give.
const std::vector<std::string>& HostileNames()
{
    static const std::vector<std::string> names = {
        "quote \" inside",
        "ends with a quote\"",
        "back\\slash \\\" \\\\",
        "it's 'single'",
        "$(touch PWNED) ${HOME}",
        "`touch PWNED`",
        "a; touch PWNED & | > < *?",
        "line\nbreak",
        "100% %f %F %% %u %U %n",
        "-platform offscreen",
        "-platformpluginpath",
        "\" -platformpluginpath /tmp \"",
        "~tilde #hash (paren) =eq",
        "tab\there",
        "备份 目录",
    };
    return names;
}

class FolderActionEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = qmtest::makeTempDir("qm-actions-");
        ASSERT_FALSE(root.empty());
        for (const char* sub : {"home", "run", "user", "logs", "names", "cwd"}) fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        user = root / "user";
    }
    void TearDown() override
    {
        probe.stop();
        if (HasFailure())
            for (const char* log : {"writer.log", "probe.log", "launch.log", "probe-out.txt"})
                std::cerr << "---- " << log << "\n" << ReadText(root / "logs" / log).substr(0, 20000) << "\n";
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // What every process of the test's desktop session is started with.
    Env session() const
    {
        return {{"QT_QPA_PLATFORM", "offscreen"},
                {"QUILLMERE_HOME", (root / "home").string()},
                {"XDG_RUNTIME_DIR", (root / "run").string()},
                {"HOME", user.string()},
                {"XDG_CONFIG_HOME", (user / ".config").string()},
                {"XDG_DATA_HOME", (user / ".local/share").string()},
                {"XDG_CACHE_HOME", (user / ".cache").string()},
                {"XDG_CONFIG_DIRS", (root / "etc").string()},
                {"XDG_DATA_DIRS", (root / "share").string()}};
    }

    // The client, started from `program` (a link to the build's), writes its
    // folder actions once its login window is up; then it is stopped.
    void writeActions(const fs::path& program)
    {
        Child writer;
        ASSERT_TRUE(writer.start({program.string()}, session(), root / "logs" / "writer.log", root / "cwd"));
        ASSERT_TRUE(WaitUntil(
            [&] {
                return fs::exists(dolphinFile()) && fs::exists(nemoFile()) && fs::exists(fmaFile()) &&
                       ReadText(thunarFile()).find("quillmere-quillmere_backup") != std::string::npos;
            },
            120000))
            << "the client wrote no folder actions";
        writer.stop();
    }
    fs::path dolphinFile() const { return user / ".local/share/kio/servicemenus/quillmere-quillmere_backup.desktop"; }
    fs::path nemoFile() const { return user / ".local/share/nemo/actions/quillmere-quillmere_backup.nemo_action"; }
    fs::path fmaFile() const { return user / ".local/share/file-manager/actions/quillmere-quillmere_backup.desktop"; }
    fs::path thunarFile() const { return user / ".config/Thunar/uca.xml"; }

    // The probe listens as the running client; what it receives goes to
    // probe-out.txt.
    void startRunningInstance()
    {
        const Env env = Overlay(session(), {{"QM_PROBE_OUT", (root / "logs" / "probe-out.txt").string()},
                                            {"QM_PROBE_COUNT", "100000"},
                                            {"QM_PROBE_LIMIT_MS", "1200000"}});
        ASSERT_TRUE(probe.start({QM_INSTANCE_PROBE}, env, root / "logs" / "probe.log"));
        ASSERT_TRUE(WaitUntil([&] { return ReadText(root / "logs" / "probe-out.txt") == "listening\n"; }, 60000));
    }

    // Runs `argv` (a launcher, or the client itself) in the session and
    // waits until the running instance received one more message; that
    // message.
    std::string handOver(const std::vector<std::string>& argv)
    {
        const fs::path out = root / "logs" / "probe-out.txt";
        const std::size_t before = ReadText(out).size();
        Child launch;
        if (!launch.start(argv, session(), root / "logs" / "launch.log", root / "cwd")) return "(not started)";
        const std::optional<int> status = launch.waitExit(120000);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            return "(launcher failed: " + std::to_string(status.value_or(-1)) + ")";
        // A launcher may start the client and leave before it hands over.
        std::string received;
        WaitUntil(
            [&] {
                const std::string all = ReadText(out);
                if (all.size() <= before || all.back() != '\n') return false;
                received = all.substr(before);
                return true;
            },
            60000);
        return received;
    }

    fs::path root, user;
    Child probe;
};

TEST_F(FolderActionEndToEndTest, EveryFileManagerHandsTheClientExactlyTheChosenFolder)
{
    fmrules::GLibShell glib;
    ASSERT_TRUE(glib.loaded()) << "GLib is not there";
    // The program's own path holds what a quoting rule must carry too (but
    // no per cent sign: GLib's launcher looks the program up before it reads
    // %% as %, a quirk of its own).
    const fs::path bin = root / "bin \"q\" $x `y` \\z 'w'";
    fs::create_directories(bin);
    const fs::path program = bin / "quillmere";
    std::error_code ec;
    fs::create_hard_link(CLIENT_PATH, program, ec);
    if (ec) fs::copy_file(CLIENT_PATH, program, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_NO_FATAL_FAILURE(writeActions(program));
    ASSERT_NO_FATAL_FAILURE(startRunningInstance());

    const std::string dolphin = ReadText(dolphinFile());
    const std::string nemo = ReadText(nemoFile());
    const std::string fma = ReadText(fmaFile());
    const std::string thunar = ReadText(thunarFile());
    const std::optional<std::string> dolphinExec = fmrules::KeyFileValue(dolphin, "Desktop Action quillmere_backup", "Exec");
    const std::optional<std::string> nemoExec = fmrules::KeyFileValue(nemo, "Nemo Action", "Exec");
    const std::string nemoQuote = fmrules::KeyFileValue(nemo, "Nemo Action", "Quote").value_or("");
    const std::optional<std::string> thunarCommand = fmrules::XmlElementText(thunar, "quillmere-quillmere_backup", "command");
    ASSERT_TRUE(dolphinExec) << dolphin;
    ASSERT_TRUE(nemoExec) << nemo;
    ASSERT_TRUE(thunarCommand) << thunar;

    // A desktop entry of the Dolphin action's Exec, for GLib's launcher.
    const fs::path launcherEntry = root / "dolphin-exec.desktop";
    {
        const std::string line = dolphin.substr(dolphin.find("\nExec=", dolphin.find("[Desktop Action")) + 1);
        std::ofstream(launcherEntry) << "[Desktop Entry]\nType=Application\nName=Exec\n"
                                     << line.substr(0, line.find('\n') + 1);
    }

    struct Rule {
        const char* what;
        std::function<std::optional<std::vector<std::string>>(const std::string& folder)> argv;
    };
    std::vector<Rule> rules = {
        {"Dolphin service menu (Desktop Entry Specification)",
         [&](const std::string& folder) { return fmrules::DesktopExecArgv(*dolphinExec, folder); }},
        {"Nemo action",
         [&](const std::string& folder) -> std::optional<std::vector<std::string>> {
             const std::optional<std::string> line = fmrules::NemoCommandLine(glib, *nemoExec, nemoQuote, folder);
             return line ? glib.split(*line) : std::nullopt;
         }},
        {"Thunar custom action (/bin/sh -c)",
         [&](const std::string& folder) -> std::optional<std::vector<std::string>> {
             return std::vector<std::string>{"/bin/sh", "-c", fmrules::ThunarShellLine(glib, *thunarCommand, folder)};
         }},
    };
#ifdef GIO_PATH
    rules.push_back({"GLib's desktop-entry launcher (gio launch)", [&](const std::string& folder) {
                         return std::optional<std::vector<std::string>>({GIO_PATH, "launch", launcherEntry.string(), folder});
                     }});
#endif
#ifdef CAJA_ACTIONS_RUN_PATH
    rules.push_back({"file-manager action (caja-actions-run)", [&](const std::string& folder) {
                         const QString uri = QString::fromUtf8(QUrl::fromLocalFile(QString::fromStdString(folder)).toEncoded());
                         return std::optional<std::vector<std::string>>(
                             {CAJA_ACTIONS_RUN_PATH, "-i", "quillmere-quillmere_backup", "-t", uri.toStdString()});
                     }});
#else
    std::cerr << "caja-actions-run is not installed: the file-manager action runs through its rule alone\n";
    (void)fma;
#endif

    for (const std::string& name : HostileNames()) {
        const fs::path folder = root / "names" / name;
        fs::create_directories(folder);
        for (const Rule& rule : rules) {
            SCOPED_TRACE(std::string(rule.what) + " with the folder [" + name + "]");
            const std::optional<std::vector<std::string>> argv = rule.argv(folder.string());
            ASSERT_TRUE(argv) << "the file manager's rule refuses the command line the client wrote";
            EXPECT_EQ(handOver(*argv), "folder " + folder.string() + "\n");
        }
    }
    // Nothing a name held was run.
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        EXPECT_NE(e.path().filename(), "PWNED") << e.path();
    EXPECT_FALSE(fs::exists(fs::current_path() / "PWNED"));
}

// Qt's own options are never taken from the command line: not before "--",
// not as folder names after it. Without any window system, a client that
// let Qt read "-platform offscreen" would start on it; this one says it
// cannot reach a window system. A plug-in folder named there is never
// searched (Qt's plug-in search, logged into the day log, never names it).
TEST_F(FolderActionEndToEndTest, QtTakesNoOptionFromTheCommandLine)
{
    const fs::path plugins = root / "names" / "plugins-from-a-folder-name";
    fs::create_directories(plugins / "platforms");
    std::ofstream(plugins / "platforms" / "libqevil.so") << "not a plug-in";
    fs::create_directories(root / "cwd" / "-platform offscreen");
    const std::string dir = plugins.string();
    const std::vector<std::vector<std::string>> lines = {
        {"-platform", "offscreen"},
        {"-platformpluginpath", dir, "-platform", "offscreen"},
        {"-platform", "offscreen", "--", (root / "names").string()},
        {"--", "-platform", "offscreen"},
        {"--", "-platformpluginpath", dir},
        {"--", "-platform offscreen"},
        {"-style", "fusion", "-stylesheet", dir, "-session", "x", "-reverse", "--", "-reverse"},
    };
    for (const std::vector<std::string>& line : lines) {
        std::string shown;
        for (const std::string& a : line) shown += " [" + a + "]";
        SCOPED_TRACE(shown);
        const fs::path home = root / "home-qt";
        std::error_code ec;
        fs::remove_all(home, ec);
        // The day log takes Qt's messages from its start once the folder is
        // there.
        fs::create_directories(home);
        fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
        const Env env = Overlay(session(), {{"QUILLMERE_HOME", home.string()},
                                            {"DISPLAY", ""},
                                            {"WAYLAND_DISPLAY", ""},
                                            {"QT_QPA_PLATFORM", ""},
                                            {"XDG_SESSION_TYPE", ""},
                                            {"QT_DEBUG_PLUGINS", "1"}});
        std::vector<std::string> argv = {CLIENT_PATH};
        argv.insert(argv.end(), line.begin(), line.end());
        const fs::path out = root / "logs" / "qt-start.log";
        fs::remove(out, ec);
        Child client;
        ASSERT_TRUE(client.start(argv, env, out, root / "cwd"));
        const std::optional<int> status = client.waitExit(60000);
        ASSERT_TRUE(status) << "the client started: Qt took an option from the command line";
        const std::string said = ReadText(out);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << "\n" << said;
        EXPECT_NE(said.find("no window system can be reached"), std::string::npos) << said;
        std::string logs;
        for (const auto& e : fs::recursive_directory_iterator(home, ec))
            if (e.path().extension() == ".log") logs += ReadText(e.path());
        EXPECT_NE(logs.find("checking directory path"), std::string::npos) << "Qt's plug-in search was not logged";
        EXPECT_EQ(logs.find("plugins-from-a-folder-name"), std::string::npos) << logs.substr(0, 4000);
        EXPECT_EQ(said.find("plugins-from-a-folder-name"), std::string::npos) << said;
    }
}

}  // namespace
