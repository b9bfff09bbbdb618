// The folder context-menu entry, the folder a second start hands over, and
// what the running client accepts of it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "helper/ProcessHelper/ShellIntegration.h"
#include "helper/dbhelper/DBHelper.h"
#include "platform/win/AppData.h"
#include "platform/win/Registry.h"
#include "quillmerecommon/TextConvert.h"
#include "support/Slurp.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder under the temp directory, named from the pid and a counter, and
// XDG_DATA_HOME points into it; TearDown puts the variable back as it was and removes the folder.
class ShellIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("qm_shell_" + std::to_string(getpid()) + "_" + std::to_string(++n_));
        fs::create_directories(root_);
        // Desktop entries go to a private data folder, not the user's.
        const char* old = std::getenv("XDG_DATA_HOME");
        // Whether the variable was set at all is kept, so TearDown can unset it rather than set it
        // to an empty value.
        hadXdg_ = old != nullptr;
        if (old) oldXdg_ = old;
        setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    }
    void TearDown() override {
        if (hadXdg_)
            setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing in TearDown.
        fs::remove_all(root_, ec);
    }
    static inline int n_ = 0;
    fs::path root_;
    bool hadXdg_ = false;
    std::string oldXdg_;
};

TEST_F(ShellIntegrationTest, FolderEntryIsWrittenAndTheEntryForAllFilesIsGone) {
    // The entry for all files that older versions wrote.
    RegWriteValue(HKEY_CLASSES_ROOT, L"*\\shell\\quillmere_backup\\command", L"", L"\"/old/quillmere\" %1");
    RegWriteValue(HKEY_CLASSES_ROOT, L"*\\shell\\quillmere_backup", L"", L"old");

    registerBackupContextMenu(L"/opt/Quill Mere/quillmere");
    // The second call writes over entries that already exist and must leave the same values.
    registerBackupContextMenu(L"/opt/Quill Mere/quillmere");  // every start writes it anew

    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\quillmere_backup", L""), L"自动备份到Orvanta");
    // The icon value is the path followed by ", 0"; the command value puts the path in quotes,
    // since it holds a space, and then %1.
    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\quillmere_backup", L"Icon"),
              L"/opt/Quill Mere/quillmere, 0");
    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\quillmere_backup\\command", L""),
              L"\"/opt/Quill Mere/quillmere\" %1");
    EXPECT_FALSE(RegReadValue(HKEY_CLASSES_ROOT, L"*\\shell\\quillmere_backup\\command", L"").has_value());
    EXPECT_FALSE(RegReadValue(HKEY_CLASSES_ROOT, L"*\\shell\\quillmere_backup", L"").has_value());

    // The desktop entry for folders starts the client with the folder.
    const std::string entry = slurp(GetXdgDataHome() / "applications" / "quillmere-quillmere_backup.desktop");
    EXPECT_NE(entry.find("MimeType=inode/directory;"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Name=自动备份到Orvanta"), std::string::npos) << entry;
    EXPECT_NE(entry.find("%f"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Quill Mere"), std::string::npos) << entry;
}

TEST_F(ShellIntegrationTest, CommandLineHandsOverOnlyAnExistingFolder) {
    const fs::path spaced = root_ / "my photos";
    fs::create_directories(spaced);
    std::ofstream(root_ / "file.txt") << "x";

    // Empty arguments, a file, and a missing path each give an empty string, so only an existing
    // folder is handed over.
    EXPECT_EQ(HandOffFolderFromArgs({spaced.string()}), Utf8ToWide(spaced.string()));
    // The entry passes the folder unquoted: the whole rest of the line is it.
    EXPECT_EQ(HandOffFolderFromArgs({(root_ / "my").string(), "photos"}), Utf8ToWide(spaced.string()));
    // A trailing slash is dropped, so the result equals the folder path without it.
    EXPECT_EQ(HandOffFolderFromArgs({spaced.string() + "/"}), Utf8ToWide(spaced.string()));
    EXPECT_EQ(HandOffFolderFromArgs({}), L"");
    EXPECT_EQ(HandOffFolderFromArgs({(root_ / "file.txt").string()}), L"");
    EXPECT_EQ(HandOffFolderFromArgs({(root_ / "missing").string()}), L"");
}

TEST_F(ShellIntegrationTest, RunningClientStoresOnlyAPlainExistingFolder) {
    DBHelper& db = DBHelper::getInstance();
    bool ignored = false;
    // Whether the user table was there before is recorded, so DropUsers drops it only if this test
    // made it.
    const bool hadUserTable = db.isUserExists("", &ignored);
    ASSERT_TRUE(db.createMainTables());
    // Its destructor runs on every way out of the test, a failed ASSERT included, and drops the
    // table while holding db.mainMutex.
    struct DropUsers {
        DBHelper& db;
        bool keep;
        ~DropUsers() {
            // Other tests of this program expect no user table.
            MutexGuard guard(db.mainMutex);
            if (!keep) DBHelper::execDML(db.mainDB, "DROP TABLE IF EXISTS quillmere_user_infos");
        }
    } dropUsers{db, hadUserTable};
    // Static so that the lambda can write to it without a capture.
    static std::wstring notified;
    auto notify = [](const std::wstring& f) { notified = f; };
    const fs::path folder = root_ / "Docs";
    fs::create_directories(folder);
    std::ofstream(root_ / "file.txt") << "x";

    // Refused inputs: a relative path, a path through "..", a file, a missing path, the empty
    // string, and a path with a NUL byte and more text after it; none of them may call notify.
    for (const std::string& bad : {std::string("relative/Docs"), (root_ / "Docs" / ".." / "Docs").string(),
                                   (root_ / "file.txt").string(), (root_ / "missing").string(), std::string(),
                                   folder.string() + std::string(1, '\0') + "x"}) {
        notified.clear();
        EXPECT_FALSE(AcceptHandedOverFolder(bad, notify)) << bad;
        EXPECT_TRUE(notified.empty()) << bad;
    }
    // A trailing slash is accepted and dropped: notify receives the folder without it, and the
    // database stores it the same way.
    ASSERT_TRUE(AcceptHandedOverFolder(folder.string() + "/", notify));
    EXPECT_EQ(notified, Utf8ToWide(folder.string()));
    EXPECT_EQ(DBHelper::getInstance().getPendingBackupPath(), folder.string());
}

TEST_F(ShellIntegrationTest, NoFileManagerFolderIsEverKnown) {
    // The path starts non-empty, so the test shows that a failed call still clears it.
    std::wstring path = L"left over";
    EXPECT_FALSE(GetCurrentExplorerPath(path));
    EXPECT_TRUE(path.empty());
}

}  // namespace
