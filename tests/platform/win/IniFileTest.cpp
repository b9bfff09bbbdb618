/*
 * Exercises an INI reader and writer with the GetPrivateProfileString and
 * WritePrivateProfileString call shapes, taking a path for the file. Each test uses its own
 * temporary folder. Together they fix defaults for anything missing, the exact layout written,
 * hand-written input, truncation and deletion. They also cover refusal of text that would break
 * the file's structure, concurrent writers and an unreadable file.
 */
#include "platform/win/IniFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "support/TempDir.h"
#include "support/Slurp.h"

namespace {

// Binary mode keeps CRLF and the byte order mark exactly as given.
void spit(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

}  // namespace

TEST(IniFile, MissingFileSectionOrKeyGivesDefault) {
    TempDir dir;
    auto f = dir.path() / "a.ini";
    EXPECT_EQ(GetPrivateProfileString(L"S", L"k", L"DefaultName", f), L"DefaultName");
    ASSERT_TRUE(WritePrivateProfileString(L"S", L"k", L"v", f));
    EXPECT_EQ(GetPrivateProfileString(L"Other", L"k", L"D", f), L"D");
    EXPECT_EQ(GetPrivateProfileString(L"S", L"missing", L"D", f), L"D");
}

TEST(IniFile, RoundTripReplaceAndKeepOtherEntries) {
    TempDir dir;
    auto f = dir.path() / "Settings.ini";
    ASSERT_TRUE(WritePrivateProfileString(L"Settings", L"UnSleep", L"on", f));
    ASSERT_TRUE(WritePrivateProfileString(L"Settings", L"Startup", L"off", f));
    ASSERT_TRUE(WritePrivateProfileString(L"Other", L"UnSleep", L"x", f));
    ASSERT_TRUE(WritePrivateProfileString(L"Settings", L"UnSleep", L"off", f));
    ASSERT_TRUE(WritePrivateProfileString(L"Settings", L"Name", L"中文 名", f));
    EXPECT_EQ(GetPrivateProfileString(L"Settings", L"UnSleep", L"", f), L"off");
    EXPECT_EQ(GetPrivateProfileString(L"settings", L"STARTUP", L"", f), L"off");  // names ignore case
    EXPECT_EQ(GetPrivateProfileString(L"Other", L"UnSleep", L"", f), L"x");
    EXPECT_EQ(GetPrivateProfileString(L"Settings", L"Name", L"", f), L"中文 名");
    // The exact bytes show the layout: sections and keys stay in first-written order, and a
    // replaced value keeps its place. Lines end in LF with no spaces around '='.
    EXPECT_EQ(slurp(f), "[Settings]\nUnSleep=off\nStartup=off\nName=中文 名\n[Other]\nUnSleep=x\n");
}

TEST(IniFile, ReadsHandWrittenFiles) {
    TempDir dir;
    auto f = dir.path() / "hand.ini";
    // The input has a byte order mark, CRLF, and padded section and key names. A padded unquoted
    // value is trimmed, a quoted one keeps its inner spaces, and a line without '=' is no key.
    spit(f, "\xEF\xBB\xBF; comment\r\n[ Settings ]\r\n  DoTask = 1700000000 \r\nQuoted=\" a b \"\r\nnoequals\r\n");
    EXPECT_EQ(GetPrivateProfileString(L"Settings", L"DoTask", L"", f), L"1700000000");
    EXPECT_EQ(GetPrivateProfileString(L"Settings", L"Quoted", L"", f), L" a b ");
    EXPECT_EQ(GetPrivateProfileString(L"Settings", L"noequals", L"D", f), L"D");
}

TEST(IniFile, ValueIsCutToTheCallersBuffer) {
    TempDir dir;
    auto f = dir.path() / "a.ini";
    std::wstring longValue(300, L'x');
    ASSERT_TRUE(WritePrivateProfileString(L"S", L"k", longValue.c_str(), f));
    // A size of 260 leaves room for 259 characters and the terminator, so the 300-character value
    // is cut to 259; with no size it comes back whole.
    EXPECT_EQ(GetPrivateProfileString(L"S", L"k", L"", f, 260), std::wstring(259, L'x'));
    EXPECT_EQ(GetPrivateProfileString(L"S", L"k", L"", f), longValue);
}

TEST(IniFile, DeletesKeysAndSections) {
    TempDir dir;
    auto f = dir.path() / "a.ini";
    WritePrivateProfileString(L"A", L"k1", L"1", f);
    WritePrivateProfileString(L"A", L"k2", L"2", f);
    WritePrivateProfileString(L"B", L"k", L"3", f);
    EXPECT_TRUE(WritePrivateProfileString(L"A", L"k1", nullptr, f));
    EXPECT_EQ(GetPrivateProfileString(L"A", L"k1", L"D", f), L"D");
    EXPECT_EQ(GetPrivateProfileString(L"A", L"k2", L"D", f), L"2");
    // A null key with a null value removes the whole section A, while a null value alone removes
    // just one key.
    EXPECT_TRUE(WritePrivateProfileString(L"A", nullptr, nullptr, f));
    EXPECT_EQ(GetPrivateProfileSectionNames(f), std::vector<std::wstring>{L"B"});
    EXPECT_EQ(GetPrivateProfileString(L"B", L"k", L"D", f), L"3");
}

TEST(IniFile, RefusesTextThatWouldBreakTheFile) {
    TempDir dir;
    auto f = dir.path() / "a.ini";
    ASSERT_TRUE(WritePrivateProfileString(L"S", L"k", L"v", f));
    const std::string before = slurp(f);
    struct Case { const wchar_t* section; const wchar_t* key; const wchar_t* value; };
    // Every case would add a line, an '=' in a key, a section bracket, or an empty or null name.
    // All must fail and leave the file's bytes unchanged.
    const Case bad[] = {
        {L"S", L"k", L"v\n[Evil]\nx=1"}, {L"S", L"k\r", L"v"}, {L"S\n", L"k", L"v"},
        {L"S", L"a=b", L"v"},             {L"", L"k", L"v"},    {L"S", L"", L"v"},
        {nullptr, L"k", L"v"},            {L"S]x", L"k", L"v"}, {L"S", L"[k", L"v"},
    };
    for (const auto& c : bad) EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, f));
    EXPECT_EQ(slurp(f), before);
}

TEST(IniFile, WriteIntoMissingFolderFails) {
    TempDir dir;
    EXPECT_FALSE(WritePrivateProfileString(L"S", L"k", L"v", dir.path() / "no" / "a.ini"));
}

TEST(IniFile, ConcurrentWritersLoseNoKey) {
    TempDir dir;
    auto f = dir.path() / "a.ini";
    std::vector<std::thread> threads;
    // Four threads add 25 distinct keys each to one file; all 100 must be found afterwards, so no
    // write may overwrite another's.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
                WritePrivateProfileString(L"S", key.c_str(), L"v", f);
            }
        });
    for (auto& t : threads) t.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(GetPrivateProfileString(L"S", L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i), L"D", f),
                      L"v");
}

TEST(IniFile, UnreadableFileIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    auto f = dir.path() / "a.ini";
    ASSERT_TRUE(WritePrivateProfileString(L"S", L"keep", L"1", f));
    std::filesystem::permissions(f, std::filesystem::perms::none);
    // The unreadable file cannot be merged into, so the write fails rather than replacing it. The
    // read after restoring permissions shows that 'keep' survived.
    EXPECT_FALSE(WritePrivateProfileString(L"S", L"k", L"v", f));
    std::filesystem::permissions(f, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(GetPrivateProfileString(L"S", L"keep", L"D", f), L"1");
}
