/*
 * Tests settings kept as INI files under the folder named by QUILLMERE_HOME, the version-number
 * helpers, registry-style writes and deletes that log their failures, and the start-with-session
 * entry under XDG_CONFIG_HOME/autostart. Home points the three environment variables into a fresh
 * temporary folder and closes the day log when it goes, because registry failures are written to
 * the log file inside that folder. A missing key reads as L"DefaultName", reading creates nothing,
 * and writing creates the data folder on demand.
 */
#include "quillmerecommon/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/TempDir.h"
#include "platform/win/AppData.h"
#include "quillmerecommon/Logger.h"
#include "support/Slurp.h"

namespace {

struct Home {
    TempDir dir;
    std::filesystem::path data = dir.path() / "QuillMere";
    ScopedEnv home{"QUILLMERE_HOME", data.string()};
    ScopedEnv xdgConfig{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    ScopedEnv xdgData{"XDG_DATA_HOME", (dir.path() / "share").string()};
    // Closes the log before the temporary folder holding it is removed.
    ~Home() { CloseDayLogForTesting(); }
};

}  // namespace

TEST(Settings, MissingFileReadsDefaultThenWrittenValue) {
    Home h;
    EXPECT_EQ(ReadSetting(L"UnSleep"), L"DefaultName");
    EXPECT_FALSE(std::filesystem::exists(h.data));  // reading creates nothing
    EXPECT_TRUE(WriteSetting(L"UnSleep", L"on"));   // creates the folder first
    EXPECT_EQ(ReadSetting(L"UnSleep"), L"on");
    EXPECT_EQ(ReadSetting(L"Flag"), L"DefaultName");
    struct stat st {};
    ASSERT_EQ(::stat(h.data.c_str(), &st), 0);
    // The data folder is made accessible to its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(slurp(h.data / "Settings.ini"), "[Settings]\nUnSleep=on\n");
}

TEST(Settings, DoTaskLivesInItsOwnFile) {
    Home h;
    EXPECT_EQ(ReadDoTask(), L"DefaultName");
    ASSERT_TRUE(WriteDoTask(L"1700000000"));
    EXPECT_EQ(ReadDoTask(), L"1700000000");
    // DoTask goes to task.ini, not Settings.ini, so the general settings still read the default
    // for that name.
    EXPECT_EQ(ReadSetting(L"DoTask"), L"DefaultName");
    EXPECT_TRUE(std::filesystem::exists(h.data / "task.ini"));
    ASSERT_TRUE(WriteDoTask(L"1700000300"));  // folder exists already
    EXPECT_EQ(ReadDoTask(), L"1700000300");
}

TEST(Settings, WriteFailsWhenTheFolderCannotBeMade) {
    TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    // The path runs through a regular file, so the folder cannot be created: the write returns
    // false and the read gives the default.
    ScopedEnv home("QUILLMERE_HOME", (dir.path() / "file" / "QuillMere").string());
    EXPECT_FALSE(WriteSetting(L"UnSleep", L"on"));
    EXPECT_EQ(ReadSetting(L"UnSleep"), L"DefaultName");
}

TEST(Settings, VersionNumbers) {
    struct Case { const char* name; int32_t code; };
    // The expected codes join the digits of the dotted parts: 1.2.10 gives 1210 and 1.1.02 gives
    // 1102; a suffix after the last number is ignored (2.0.1-beta gives 201), while text that
    // starts with a non-digit gives 0.
    const Case cases[] = {{"1.0.5", 105}, {"1.2.10", 1210}, {"1.10.2", 1102}, {"1.1.02", 1102},
                          {"", 0},        {"2.0.1-beta", 201}, {"x1", 0}};
    for (const auto& c : cases) EXPECT_EQ(VersionCodeOf(c.name), c.code) << c.name;

    EXPECT_EQ(GetVersionName(), QM_VERSION_NAME);
    // An installed-version override of nullopt makes the name empty and the code 0; the reset at
    // the end leaves later tests with the built-in name.
    SetInstalledVersionForTesting(std::nullopt);
    EXPECT_EQ(GetVersionName(), "");
    EXPECT_EQ(GetVersionCode(), 0);
    SetInstalledVersionForTesting(L"1.0.5");
    EXPECT_EQ(GetVersionCode(), 105);
    ResetInstalledVersionForTesting();
}

TEST(Settings, RegistryWritesAndDeletesLogFailures) {
    Home h;
    const std::wstring text = L"Orvanta backup";
    // The key path is written with a trailing backslash and read without one; both name the same
    // key. The byte count is two per character.
    EXPECT_TRUE(RegWrite(HKEY_CLASSES_ROOT, L"Directory\\shell\\qm\\", L"", text.c_str(),
                         static_cast<uint32_t>(text.size() * 2)));
    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\qm", L""), text);
    // The byte count limits the stored characters.
    EXPECT_TRUE(RegWrite(HKEY_CLASSES_ROOT, L"Directory\\shell\\qm\\", L"Icon", L"abcdef", 6));
    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\qm", L"Icon"), L"abc");

    EXPECT_TRUE(RegDelete(L"Directory\\shell\\qm\\"));
    // Deleting a key that is already gone fails and logs the key with a code.
    EXPECT_FALSE(RegDelete(L"Directory\\shell\\qm\\"));
    std::string log = slurp(std::filesystem::path(GetLogFilePath()));
    EXPECT_NE(log.find(":RegDelete] DELETE REG FAIL: Directory\\shell\\qm\\, WINDOWS_CODE(2)\n"), std::string::npos)
        << log;
    // A value name containing '=' is refused, and the failure is logged with the key and a code.
    EXPECT_FALSE(RegWrite(HKEY_CLASSES_ROOT, L"a", L"bad=name", L"x", 2));
    log = slurp(std::filesystem::path(GetLogFilePath()));
    EXPECT_NE(log.find(":RegWrite] WRITE REG FAIL: a, WINDOWS_CODE(87)\n"), std::string::npos) << log;
}

TEST(Settings, StartWithTheSession) {
    Home h;
    // With no entry to remove this returns false and leaves the setting at its default.
    EXPECT_FALSE(SetStartWithWindows(false));  // nothing to remove
    EXPECT_EQ(ReadSetting(L"Startup"), L"DefaultName");
    EXPECT_TRUE(SetStartWithWindows(true));
    EXPECT_EQ(ReadSetting(L"Startup"), L"on");
    std::string entry = slurp(h.dir.path() / "config" / "autostart" / "QuillMere.desktop");
    // The entry runs the quoted path of this executable.
    EXPECT_NE(entry.find("Exec=\"" + GetExecutablePath().string() + "\"\n"), std::string::npos) << entry;
    // The name every window shows.
    EXPECT_NE(entry.find("\nName=Orvanta\n"), std::string::npos) << entry;
    EXPECT_TRUE(SetStartWithWindows(false));
    EXPECT_EQ(ReadSetting(L"Startup"), L"off");
    // Turning it off writes "off" and removes the autostart entry.
    EXPECT_FALSE(AutostartEntryExists());
}
