/*
 * Tests Registry.h's value store and the autostart helpers. RegistryHome redirects QUILLMERE_HOME
 * and the XDG data and config folders into one temporary folder. Covered are round trips under
 * backslash paths, deleting only childless keys, refusing bad roots and value names, quoting for
 * desktop Exec lines, the autostart entry and the installed version.
 */
#include "platform/win/FileManagerActions.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/TempDir.h"
#include "support/Slurp.h"

namespace {

struct RegistryHome {
    TempDir dir;
    ScopedEnv home{"QUILLMERE_HOME", (dir.path() / "data").string()};
    ScopedEnv xdgData{"XDG_DATA_HOME", (dir.path() / "share").string()};
    ScopedEnv xdgConfig{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
};

}  // namespace

TEST(Registry, ValuesRoundTripAndKeysDeleteOnlyWithoutChildren) {
    RegistryHome h;
    // The trailing backslash is accepted and reads back without it; the empty value name is the
    // key's default value.
    EXPECT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\", L"", L"Menu"), QM_ERROR_SUCCESS);
    EXPECT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\command\\", L"", L"cmd"), QM_ERROR_SUCCESS);
    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x", L""), L"Menu");
    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\command", L""), L"cmd");
    // Another root or an unwritten value name gives an empty optional, not an empty string.
    EXPECT_FALSE(RegReadValue(HKEY_LOCAL_MACHINE, L"Directory\\shell\\x", L"").has_value());
    EXPECT_FALSE(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x", L"Icon").has_value());

    // x still has its command child, so deleting it is refused. Once command is gone the delete
    // succeeds, and a second delete reports not found.
    EXPECT_EQ(RegDeleteEmptyKey(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\"), QM_ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteEmptyKey(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\command\\"), QM_ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteEmptyKey(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\"), QM_ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteEmptyKey(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\"), QM_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x", L"").has_value());
}

// A folder command is a record: it makes no program that opens folders.
TEST(Registry, AFolderCommandIsARecordAndMakesNoDesktopEntry) {
    RegistryHome h;
    ASSERT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\quillmere_backup\\command\\", L"",
                            L"\"/opt/quillmere\" %1"),
              QM_ERROR_SUCCESS);
    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\quillmere_backup\\command", L""),
              L"\"/opt/quillmere\" %1");
    EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "share" / "applications"));
}

TEST(Registry, BadRootOrValueNameIsRefused) {
    RegistryHome h;
    // An HKEY that is no known root, an '=' in a value name and a line break in the data are each
    // refused.
    EXPECT_EQ(RegWriteValue(reinterpret_cast<HKEY>(1), L"a", L"", L"x"), QM_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, L"a", L"x=y", L"x"), QM_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, L"a", L"x", L"line\nbreak"), QM_ERROR_INVALID_PARAMETER);
}

TEST(Registry, DesktopExecQuoting) {
    struct Case { const char* in; const char* out; };
    // Traced rule: the argument goes in double quotes, with a backslash before '"', '`', '$' and
    // '\', and with '%' doubled.
    const Case cases[] = {
        {"/usr/bin/quillmere", "\"/usr/bin/quillmere\""},
        {"/a b/c", "\"/a b/c\""},
        {"/a\"b", "\"/a\\\"b\""},
        {"/a`b$c\\d", "\"/a\\`b\\$c\\\\d\""},
        {"/100%", "\"/100%%\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteDesktopExecArg(c.in), c.out) << c.in;
}

TEST(Registry, AutostartEntry) {
    RegistryHome h;
    EXPECT_FALSE(AutostartEntryExists());
    EXPECT_EQ(RemoveAutostartEntry(), QM_ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(WriteAutostartEntry(L"/opt/q m/quillmere", L"Orvanta"), QM_ERROR_SUCCESS);
    EXPECT_TRUE(AutostartEntryExists());
    std::string text = slurp(h.dir.path() / "config" / "autostart" / "QuillMere.desktop");
    EXPECT_NE(text.find("Exec=\"/opt/q m/quillmere\"\n"), std::string::npos) << text;
    // Named as every window is, with the program's picture (the build's
    // when nothing is installed).
    EXPECT_NE(text.find("\nName=Orvanta\n"), std::string::npos) << text;
    const size_t icon = text.find("\nIcon=");
    ASSERT_NE(icon, std::string::npos) << text;
    // Six characters skip the newline and 'Icon='; the value runs to the next newline.
    const std::string iconValue = text.substr(icon + 6, text.find('\n', icon + 1) - icon - 6);
    EXPECT_EQ(iconValue, ProgramIconFor("/opt/q m/quillmere"));
    EXPECT_FALSE(iconValue.empty());
    EXPECT_EQ(RemoveAutostartEntry(), QM_ERROR_SUCCESS);
    EXPECT_FALSE(AutostartEntryExists());
}

TEST(Registry, InstalledVersionIsTheBuildsUnlessReplaced) {
    std::wstring v;
    ASSERT_TRUE(ReadInstalledVersion(v));
    // The empty wide literal before the macro makes the expected value a wide string by literal
    // concatenation.
    EXPECT_EQ(v, std::wstring(L"" QM_VERSION_NAME));
    // nullopt makes the version read as absent; the reset restores the build's value for other
    // tests.
    SetInstalledVersionForTesting(std::nullopt);
    EXPECT_FALSE(ReadInstalledVersion(v));
    SetInstalledVersionForTesting(L"2.3.4");
    ASSERT_TRUE(ReadInstalledVersion(v));
    EXPECT_EQ(v, L"2.3.4");
    ResetInstalledVersionForTesting();
}
