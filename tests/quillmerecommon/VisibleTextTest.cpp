// Names from outside made visible for the views and safe for local files.

#include <gtest/gtest.h>

#include "quillmerecommon/DownloadTemp.h"
#include "quillmerecommon/VisibleText.h"

TEST(VisibleText, ControlsAndBidiMarksShowAsWhatTheyAre) {
    struct Case { std::wstring in, out; };
    const Case cases[] = {
        {L"lbl\u202Egnp.exe", L"lbl<U+202E>gnp.exe"},   // right-to-left override
        {L"a\nb\tc", L"a\u240Ab\u2409c"},                 // control pictures
        {std::wstring(L"x") + L'\0' + L"y", L"x\u2400y"},
        {L"del\x7F", L"del\u2421"},
        {L"c1\x85", L"c1<U+0085>"},
        {L"\u2066iso\u2069\u200F", L"<U+2066>iso<U+2069><U+200F>"},
        {L"line\u2028sep", L"line<U+2028>sep"},
        {L"中文 ok.txt", L"中文 ok.txt"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(VisibleText(c.in), c.out);
}

TEST(VisibleText, LocalFileNamesLoseTheirControlCharacters) {
    EXPECT_EQ(LocalFileNameOf(L"a\nb\r\x1b\x7F\x85.txt"), L"a_b____.txt");
    EXPECT_EQ(LocalFileNameOf(L"lbl\u202Egnp.exe"), L"lbl\u202Egnp.exe");  // shown visibly, kept as the name
    EXPECT_EQ(LocalFileNameOf(L"中文.txt"), L"中文.txt");
}

// The temporary name of a download fits a file name, is the same at every
// run, differs between long names, and never cuts a character in two.
TEST(DownloadTemp, LongNamesGetAShortenedStableTemporaryName) {
    EXPECT_EQ(DownloadTempPath(std::string("/d/a.bin")), "/d/a.bin.tmp");
    const std::string fits(251, 'x');
    EXPECT_EQ(DownloadTempPath("/d/" + fits), "/d/" + fits + ".tmp");
    const std::string a = std::string(255, 'a');
    const std::string b = std::string(254, 'a') + "b";
    const std::string ta = DownloadTempPath("/d/" + a);
    EXPECT_EQ(ta.rfind("/d/", 0), 0u);
    EXPECT_LE(ta.size() - 3, 255u);
    EXPECT_EQ(ta.substr(ta.size() - 4), ".tmp");
    EXPECT_EQ(ta, DownloadTempPath("/d/" + a));
    EXPECT_NE(ta, DownloadTempPath("/d/" + b));
    std::string cjk;
    while (cjk.size() < 300) cjk += "中";
    const std::string tc = DownloadTempPath("/d/" + cjk);
    EXPECT_LE(tc.size() - 3, 255u);
    const std::size_t tilde = tc.find('~');
    ASSERT_NE(tilde, std::string::npos);
    EXPECT_EQ((tilde - 3) % 3, 0u);  // whole characters kept
    EXPECT_EQ(DownloadTempPath(std::wstring(L"/d/中.bin")), L"/d/中.bin.tmp");
}
