// The folder context-menu entry, the folder a second start hands over, and
// what the running client accepts of it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/ShellIntegration.h"
#include "store/DBHelper.h"
#include "platform/win/AppData.h"
#include "platform/win/FileManagerActions.h"
#include "platform/win/Registry.h"
#include "quillmerecommon/TextConvert.h"
#include "support/Slurp.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary root, with the XDG folders pointed inside it and their old
// values put back afterwards.
class ShellIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and a counter keep roots apart between programs running at once and
        // between tests of one program.
        root_ = fs::temp_directory_path() / ("qm_shell_" + std::to_string(getpid()) + "_" + std::to_string(++n_));
        fs::create_directories(root_);
        // Desktop entries and Thunar's actions go to private folders, not
        // the user's.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            const char* old = std::getenv(name);
            // An unset variable is saved as nullopt, so TearDown unsets it instead of setting it
            // empty.
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        }
        setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root_ / "etc").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ec;
        // The error_code overload keeps teardown from throwing when removal fails.
        fs::remove_all(root_, ec);
    }
    static inline int n_ = 0;
    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ShellIntegrationTest, FolderEntryIsAFileManagerActionWrittenOnlyWhenItChanged) {
    // The entry for all files that older versions wrote, and their folder
    // handler (a program that opens folders).
    RegWriteValue(HKEY_CLASSES_ROOT, L"*\\shell\\quillmere_backup\\command", L"", L"\"/old/quillmere\" %1");
    RegWriteValue(HKEY_CLASSES_ROOT, L"*\\shell\\quillmere_backup", L"", L"old");
    // The old entry declares inode/directory, which made the old program a folder opener;
    // registration is expected to delete it.
    const fs::path handler = OldFolderHandlerEntry("quillmere_backup");
    fs::create_directories(handler.parent_path());
    std::ofstream(handler) << "[Desktop Entry]\nType=Application\nExec=/old/quillmere %f\nMimeType=inode/directory;\n";

    // The install path holds a space, so each entry must quote the program.
    registerBackupContextMenu(L"/opt/Quill Mere/quillmere");

    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\quillmere_backup", L""), L"自动备份到Orvanta");
    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\quillmere_backup\\command", L""),
              L"\"/opt/Quill Mere/quillmere\" %1");
    EXPECT_FALSE(RegReadValue(HKEY_CLASSES_ROOT, L"*\\shell\\quillmere_backup\\command", L"").has_value());
    EXPECT_FALSE(RegReadValue(HKEY_CLASSES_ROOT, L"*\\shell\\quillmere_backup", L"").has_value());
    EXPECT_FALSE(fs::exists(handler)) << "the client still opens folders";

    // A Dolphin service menu, a Nemo action and a file-manager action: the
    // menu text, a picture (not the program), the program quoted with the
    // chosen folder.
    struct Expect {
        const char* what;
        std::vector<std::string> lines;
    };
    // The files come in the same order as `expected` (Dolphin, Nemo, file-manager action) and are
    // matched to it by index.
    const std::vector<fs::path> files = FolderActionFiles("quillmere_backup");
    const Expect expected[] = {
        {"Dolphin", {"Type=Service", "MimeType=inode/directory;", "X-KDE-ServiceTypes=KonqPopupMenu/Plugin",
                     "Name=自动备份到Orvanta", "Exec=\"/opt/Quill Mere/quillmere\" -- %f"}},
        {"Nemo", {"[Nemo Action]", "Name=自动备份到Orvanta", "Exec=\"/opt/Quill Mere/quillmere\" -- %F", "Selection=s",
                  "Extensions=dir;"}},
        {"file-manager actions", {"Type=Action", "Name=自动备份到Orvanta", "MimeTypes=inode/directory;",
                                  "Exec=\"/opt/Quill Mere/quillmere\" -- %f"}},
    };
    ASSERT_EQ(files.size(), std::size(expected));
    for (size_t i = 0; i < files.size(); ++i) {
        // The leading newline lets the first line of the file also match the whole-line search for
        // "\n" + line + "\n".
        const std::string text = "\n" + slurp(files[i]);
        for (const std::string& line : expected[i].lines)
            EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << expected[i].what << " lacks " << line << ":\n" << text;
        const auto icon = text.find("Icon");
        ASSERT_NE(icon, std::string::npos) << expected[i].what << " has no icon";
        // Cuts from "Icon" to the next newline, or to the end of the text when there is none.
        const std::string iconLine = text.substr(icon, text.find('\n', icon) - icon);
        EXPECT_EQ(iconLine.find("/opt/Quill Mere"), std::string::npos) << iconLine;
        const std::string picture = iconLine.substr(iconLine.find('=') + 1);
        // The picture is either the name quillmere or a file that exists, never a path inside the
        // install folder.
        EXPECT_TRUE(picture == "quillmere" || fs::is_regular_file(picture)) << iconLine;
    }
    EXPECT_EQ(slurp(files[1]).find("Quote="), std::string::npos)
        << "Nemo only wraps a path in the Quote character, and a name holding it splits";
    // Thunar's custom actions hold it too, beside the system's own.
    const std::string thunar = slurp(root_ / "config" / "Thunar" / "uca.xml");
    EXPECT_NE(thunar.find("<command>\"/opt/Quill Mere/quillmere\" -- %f</command>"), std::string::npos) << thunar;
    EXPECT_NE(thunar.find("<name>自动备份到Orvanta</name>"), std::string::npos) << thunar;
    struct stat dolphin {};
    ASSERT_EQ(::stat(files[0].c_str(), &dolphin), 0);
    EXPECT_TRUE(dolphin.st_mode & S_IXUSR) << "Dolphin reads a user's service menu only when it may be run";

    // Every start: files whose content is the same are left alone.
    auto inodes = [&] {
        std::vector<ino_t> out;
        for (const fs::path& f : files) {
            struct stat st {};
            out.push_back(::stat(f.c_str(), &st) == 0 ? st.st_ino : 0);
        }
        return out;
    };
    const std::vector<ino_t> first = inodes();
    registerBackupContextMenu(L"/opt/Quill Mere/quillmere");
    EXPECT_EQ(inodes(), first) << "an unchanged entry was written again";
    // A new program path changes the content, so every file must be written again and hold the new
    // path.
    registerBackupContextMenu(L"/opt/Other/quillmere");
    const std::vector<ino_t> moved = inodes();
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_NE(moved[i], first[i]) << expected[i].what;
        EXPECT_NE(slurp(files[i]).find("/opt/Other/quillmere"), std::string::npos) << expected[i].what;
    }
}

// The program that opens folders stays the file manager's once the client
// wrote its entry and the desktop's cache of programs was rebuilt.
TEST_F(ShellIntegrationTest, TheDefaultFolderHandlerStaysTheFileManager) {
    // Skipped, not failed, when the GLib tools are absent.
    if (!fs::exists("/usr/bin/gio") || !fs::exists("/usr/bin/update-desktop-database"))
        GTEST_SKIP() << "gio (libglib2.0-bin) or update-desktop-database (desktop-file-utils) is not installed";
    const fs::path system = root_ / "system";
    const fs::path userApps = GetXdgDataHome() / "applications";
    fs::create_directories(system / "applications");
    fs::create_directories(userApps);
    // Stands in for the desktop's file manager: the only folder handler in the test's system data
    // folder.
    std::ofstream(system / "applications" / "testfiles.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Files\nExec=true %U\nMimeType=inode/directory;\n";
    // GLib's programs in an environment of their own: the test's folders only.
    const std::string env = "env -i HOME='" + (root_ / "home").string() + "' XDG_DATA_HOME='" +
                            GetXdgDataHome().string() + "' XDG_DATA_DIRS='" + system.string() + "' XDG_CONFIG_HOME='" +
                            (root_ / "config").string() + "' XDG_CONFIG_DIRS='" + (root_ / "etc").string() + "' ";
    // Returns standard output and error together, or an empty string when popen fails.
    auto run = [&](const std::string& command) {
        std::string out;
        if (FILE* p = ::popen((env + command + " 2>&1").c_str(), "r")) {
            char buffer[512];
            while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
            ::pclose(p);
        }
        return out;
    };
    auto rebuild = [&] {
        run("update-desktop-database '" + (system / "applications").string() + "'");
        run("update-desktop-database '" + userApps.string() + "'");
    };
    rebuild();
    const std::string before = run("gio mime inode/directory");
    ASSERT_NE(before.find("testfiles.desktop"), std::string::npos) << before;

    // A program that exists (GLib passes over entries whose program is
    // missing).
    const fs::path program = root_ / "bin" / "quillmere";
    fs::create_directories(program.parent_path());
    // An executable script, so GLib cannot pass over the entry because of a missing program.
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_all);
    registerBackupContextMenu(Utf8ToWide(program.string()));
    rebuild();
    const std::string after = run("gio mime inode/directory");
    // Registration leaves the default folder handler exactly as it was.
    EXPECT_EQ(after, before);
    EXPECT_EQ(after.find("quillmere"), std::string::npos) << after;
}

TEST_F(ShellIntegrationTest, CommandLineHandsOverOnlyAnExistingFolder) {
    const fs::path spaced = root_ / "my photos";
    fs::create_directories(spaced);
    std::ofstream(root_ / "file.txt") << "x";

    EXPECT_EQ(HandOffFolderFromArgs({spaced.string()}), Utf8ToWide(spaced.string()));
    // Typed by hand without "--": the whole rest of the line is it.
    EXPECT_EQ(HandOffFolderFromArgs({(root_ / "my").string(), "photos"}), Utf8ToWide(spaced.string()));
    // The file managers' actions pass it after "--": the one argument after
    // it, as it is, whatever stands before; never joined with others.
    const fs::path dashed = root_ / "-platform offscreen";
    fs::create_directories(dashed);
    EXPECT_EQ(HandOffFolderFromArgs({"--", spaced.string()}), Utf8ToWide(spaced.string()));
    // After "--" the argument is taken as it is even though it begins with a dash, and whatever
    // stands before "--" is ignored.
    EXPECT_EQ(HandOffFolderFromArgs({"-platform", "offscreen", "--", dashed.string()}), Utf8ToWide(dashed.string()));
    // After "--" only a single argument is accepted; two of them give nothing, not a joined path.
    EXPECT_EQ(HandOffFolderFromArgs({"--", (root_ / "my").string(), "photos"}), L"");
    EXPECT_EQ(HandOffFolderFromArgs({"--"}), L"");
    EXPECT_EQ(HandOffFolderFromArgs({spaced.string(), "--"}), L"");
    EXPECT_EQ(HandOffFolderFromArgs({"--", "--"}), L"");
    // A trailing slash is dropped from the folder that is handed over.
    EXPECT_EQ(HandOffFolderFromArgs({spaced.string() + "/"}), Utf8ToWide(spaced.string()));
    EXPECT_EQ(HandOffFolderFromArgs({}), L"");
    EXPECT_EQ(HandOffFolderFromArgs({(root_ / "file.txt").string()}), L"");
    EXPECT_EQ(HandOffFolderFromArgs({(root_ / "missing").string()}), L"");
}

TEST_F(ShellIntegrationTest, RunningClientStoresOnlyAPlainExistingFolder) {
    DBHelper& db = DBHelper::getInstance();
    bool ignored = false;
    // Remembers whether the user table existed, so that only a table this test created is dropped.
    const bool hadUserTable = db.isUserExists("", &ignored);
    ASSERT_TRUE(db.createMainTables());
    // The destructor runs even when an ASSERT returns early, so the table never outlives the test.
    struct DropUsers {
        DBHelper& db;
        bool keep;
        ~DropUsers() {
            // Other tests of this program expect no user table.
            MutexGuard guard(db.mainMutex);
            if (!keep) DBHelper::execDML(db.mainDB, "DROP TABLE IF EXISTS quillmere_user_infos");
        }
    } dropUsers{db, hadUserTable};
    // Static so a lambda without captures can write it.
    static std::wstring notified;
    auto notify = [](const std::wstring& f) { notified = f; };
    const fs::path folder = root_ / "Docs";
    fs::create_directories(folder);
    std::ofstream(root_ / "file.txt") << "x";

    for (const std::string& bad : {std::string("relative/Docs"), (root_ / "Docs" / ".." / "Docs").string(),
                                   (root_ / "file.txt").string(), (root_ / "missing").string(), std::string(),
                                   folder.string() + std::string(1, '\0') + "x"}) {
        notified.clear();
        EXPECT_FALSE(AcceptHandedOverFolder(bad, notify)) << bad;
        // A refused folder never reaches the notify callback.
        EXPECT_TRUE(notified.empty()) << bad;
    }
    ASSERT_TRUE(AcceptHandedOverFolder(folder.string() + "/", notify));
    EXPECT_EQ(notified, Utf8ToWide(folder.string()));
    // The folder is also stored in the database as the pending backup path, without its trailing
    // slash.
    EXPECT_EQ(DBHelper::getInstance().getPendingBackupPath(), folder.string());
}

TEST_F(ShellIntegrationTest, NoFileManagerFolderIsEverKnown) {
    std::wstring path = L"left over";
    // Fails even when `path` held text beforehand, and leaves it empty.
    EXPECT_FALSE(GetCurrentExplorerPath(path));
    EXPECT_TRUE(path.empty());
}

}  // namespace
