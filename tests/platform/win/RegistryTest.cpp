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
    EXPECT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\", L"", L"Menu"), QM_ERROR_SUCCESS);
    EXPECT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\command\\", L"", L"cmd"), QM_ERROR_SUCCESS);
    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x", L""), L"Menu");
    EXPECT_EQ(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\command", L""), L"cmd");
    EXPECT_FALSE(RegReadValue(HKEY_LOCAL_MACHINE, L"Directory\\shell\\x", L"").has_value());
    EXPECT_FALSE(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x", L"Icon").has_value());

    EXPECT_EQ(RegDeleteEmptyKey(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\"), QM_ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteEmptyKey(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\command\\"), QM_ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteEmptyKey(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\"), QM_ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteEmptyKey(HKEY_CLASSES_ROOT, L"Directory\\shell\\x\\"), QM_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(RegReadValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\x", L"").has_value());
}

TEST(Registry, FolderCommandBecomesADesktopEntryAndGoesWithItsKey) {
    RegistryHome h;
    const std::wstring exe = L"/opt/Quill Mere/bin/quill$mere";
    RegWriteValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\quillmere_backup\\", L"", L"自动备份");
    RegWriteValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\quillmere_backup\\", L"Icon", exe + L", 0");
    ASSERT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\quillmere_backup\\command\\", L"",
                            L"\"" + exe + L"\" %1"),
              QM_ERROR_SUCCESS);
    auto entry = h.dir.path() / "share" / "applications" / "quillmere-quillmere_backup.desktop";
    std::string text = slurp(entry);
    EXPECT_NE(text.find("Name=自动备份\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=/opt/Quill Mere/bin/quill$mere\n"), std::string::npos) << text;
    // The program is quoted with $ escaped (and that backslash escaped for the file); the folder is %f.
    EXPECT_NE(text.find("Exec=\"/opt/Quill Mere/bin/quill\\\\$mere\" %f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=inode/directory;\n"), std::string::npos);

    RegDeleteEmptyKey(HKEY_CLASSES_ROOT, L"Directory\\shell\\quillmere_backup\\command\\");
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(Registry, VerbThatIsNoPlainNameMakesNoDesktopFile) {
    RegistryHome h;
    EXPECT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, L"Directory\\shell\\..\\command", L"", L"\"/bin/x\" %1"),
              QM_ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "share" / "applications"));
}

TEST(Registry, BadRootOrValueNameIsRefused) {
    RegistryHome h;
    EXPECT_EQ(RegWriteValue(reinterpret_cast<HKEY>(1), L"a", L"", L"x"), QM_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, L"a", L"x=y", L"x"), QM_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegWriteValue(HKEY_CLASSES_ROOT, L"a", L"x", L"line\nbreak"), QM_ERROR_INVALID_PARAMETER);
}

TEST(Registry, DesktopExecQuoting) {
    struct Case { const char* in; const char* out; };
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
    ASSERT_EQ(WriteAutostartEntry(L"/opt/q m/quillmere"), QM_ERROR_SUCCESS);
    EXPECT_TRUE(AutostartEntryExists());
    std::string text = slurp(h.dir.path() / "config" / "autostart" / "QuillMere.desktop");
    EXPECT_NE(text.find("Exec=\"/opt/q m/quillmere\"\n"), std::string::npos) << text;
    EXPECT_EQ(RemoveAutostartEntry(), QM_ERROR_SUCCESS);
    EXPECT_FALSE(AutostartEntryExists());
}

TEST(Registry, InstalledVersionIsTheBuildsUnlessReplaced) {
    std::wstring v;
    ASSERT_TRUE(ReadInstalledVersion(v));
    EXPECT_EQ(v, std::wstring(L"" QM_VERSION_NAME));
    SetInstalledVersionForTesting(std::nullopt);
    EXPECT_FALSE(ReadInstalledVersion(v));
    SetInstalledVersionForTesting(L"2.3.4");
    ASSERT_TRUE(ReadInstalledVersion(v));
    EXPECT_EQ(v, L"2.3.4");
    ResetInstalledVersionForTesting();
}
