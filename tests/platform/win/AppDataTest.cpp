/*
 * Checks how the data root is chosen from the environment, that it is created with owner-only
 * rights, that a root under a plain file is reported as a failure, and that the executable path
 * names this test binary. Each case sets its variables through ScopedEnv objects held in a block
 * or test scope, so later cases start from their own settings.
 */
#include "platform/win/AppData.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/TempDir.h"

// Order checked: a non-empty QUILLMERE_HOME is used as it is, with no QuillMere appended; an empty
// one falls through to XDG_DATA_HOME plus QuillMere; a relative XDG_DATA_HOME is passed over for
// HOME/.local/share/QuillMere.
TEST(AppData, OverrideAndXdgAndHomeOrder) {
    TempDir dir;
    {
        ScopedEnv own("QUILLMERE_HOME", (dir.path() / "own").string());
        ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "xdg").string());
        EXPECT_EQ(GetAppDataRoot(), dir.path() / "own");
    }
    {
        ScopedEnv own("QUILLMERE_HOME", "");
        ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "xdg").string());
        EXPECT_EQ(GetAppDataRoot(), dir.path() / "xdg" / "QuillMere");
    }
    {
        ScopedEnv own("QUILLMERE_HOME", "");
        ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv home("HOME", dir.path().string());
        EXPECT_EQ(GetAppDataRoot(), dir.path() / ".local" / "share" / "QuillMere");
        EXPECT_EQ(GetXdgConfigHome(), dir.path() / ".config");
    }
}

TEST(AppData, RootIsCreatedPrivate) {
    TempDir dir;
    ScopedEnv own("QUILLMERE_HOME", "");
    ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "deep" / "share").string());
    ASSERT_TRUE(EnsureAppDataRoot());
    struct stat st {};
    ASSERT_EQ(::stat(GetAppDataRoot().c_str(), &st), 0);
    // Only the permission bits are compared: 0700 means the owner alone may read, write and enter
    // the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second call on a root that already exists must succeed too.
    EXPECT_TRUE(EnsureAppDataRoot());  // already there
    EXPECT_EQ(GetAppDataFolder(), (dir.path() / "deep" / "share" / "QuillMere").wstring());
}

TEST(AppData, RootThatCannotBeMadeIsReported) {
    TempDir dir;
    std::filesystem::path file = dir.path() / "file";
    { std::ofstream(file) << "x"; }
    // The root would have to be made below a regular file, so no folder can be created there and
    // EnsureAppDataRoot must return false.
    ScopedEnv own("QUILLMERE_HOME", (file / "QuillMere").string());
    EXPECT_FALSE(EnsureAppDataRoot());
}

TEST(AppData, ExecutablePathIsThisProgram) {
    // Only the file name is compared, so the test holds wherever the binary was built.
    EXPECT_EQ(GetExecutablePath().filename(), "test_platform_win");
}
