// Byte-size texts, file types and name checks.
#include "ui/common/UiTextHelpers.h"

#include <gtest/gtest.h>

#include <cwctype>

#include <string>
#include <vector>

namespace {

// The toasts are recorded by a plain function, because setNameCheckToast is given a function here;
// the fixture installs it and removes it around each test.
std::vector<std::wstring> g_helperToasts;
void recordToast(const std::wstring& text) { g_helperToasts.push_back(text); }

struct NameCheckFixture : ::testing::Test {
    void SetUp() override
    {
        g_helperToasts.clear();
        setNameCheckToast(&recordToast);
    }
    void TearDown() override { setNameCheckToast(nullptr); }
};

}  // namespace

// Each unit is divided from the truncated whole of the unit before. For 1500000: 1500000 / 1024 =
// 1464 KB, and 1464 / 1024 = 1.4297, which truncates to 1.42 MB. For 1065: 1065 / 1024 = 1.040,
// which gives 1.04 KB.
TEST(ByteSizeText, TruncatesEachUnitFromTheWholeOfThePrevious)
{
    struct Case {
        int64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0.00Bytes"},
        {512, L"512.00Bytes"},
        {1023, L"1023.00Bytes"},
        {1024, L"1.00KB"},
        {1065, L"1.04KB"},
        {1536, L"1.50KB"},
        {1048576, L"1.00MB"},
        {1500000, L"1.42MB"},
        {1099511627776LL, L"1.00TB"},
        {1125899906842624LL * 1023, L"1023.00PB"},
        {1125899906842624LL * 1024, L""},  // 1024 PB: past the unit list
        {INT64_MAX, L""},                   // no overflow in the hundredths
        {-1536, L"-1.50KB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(ByteSizeText, WideVariantMatchesBelow1024PbAndRunsOn)
{
    for (uint64_t b : {0ULL, 1023ULL, 1536ULL, 1500000ULL, 5000000000ULL})
        EXPECT_EQ(formatByteSizeWide(b), formatByteSize(static_cast<int64_t>(b)));
    // The unsigned variant goes one unit further. For UINT64_MAX the whole values run 16383 PB,
    // then 16383 / 1024 = 15.999, which truncates to 15.99 EB.
    EXPECT_EQ(formatByteSizeWide(1125899906842624ULL * 1024), L"1.00EB");
    EXPECT_EQ(formatByteSizeWide(UINT64_MAX), L"15.99EB");
}

TEST(FileTypeInfo, LooksUpLowerCasedExtension)
{
    // The extension is lower-cased before the lookup, so "JPG" gives the same text as "jpg" would.
    EXPECT_EQ(getFileTypeInfo(L"Photo.JPG", FILE_TYPE_TEXT), L"jpg文件");
    EXPECT_EQ(getFileTypeInfo(L"Photo.JPG", FILE_TYPE_SMALL_ICON), L"png/file_icon_15.png");
    EXPECT_EQ(getFileTypeInfo(L"Photo.JPG", FILE_TYPE_LARGE_ICON), L"png/file_icon_14.png");
    EXPECT_EQ(getFileTypeInfo(L"Slides.PpTx", FILE_TYPE_TEXT), L"pptx文件");
    EXPECT_EQ(getFileTypeInfo(L"song.flac", FILE_TYPE_SMALL_ICON), L"png/file_icon_49.png");
    // Unknown mode on a known type gives the default icon.
    EXPECT_EQ(getFileTypeInfo(L"a.pdf", 2), L"png/file_icon_37.png");
}

// Every music and video file the player opens shows the music or video
// icons and "<ext>文件", whether or not the type table has a row for it.
TEST(FileTypeInfo, EveryFileThePlayerOpensShowsItsKind)
{
    struct Kind {
        const wchar_t* list;
        const wchar_t* small;
        const wchar_t* large;
    };
    int seen = 0;
    for (const Kind kind : {Kind{kMusicFileTypes, L"png/file_icon_49.png", L"png/file_icon_48.png"},
                            Kind{kMovieFileTypes, L"png/file_icon_31.png", L"png/file_icon_30.png"}}) {
        // The extensions of the filter text: "*.wav;" gives "wav".
        const std::wstring list = kind.list;
        // Each "*." starts an extension, which runs up to the next ';', ',' or ')'.
        for (std::size_t at = list.find(L"*."); at != std::wstring::npos; at = list.find(L"*.", at + 2)) {
            const std::size_t end = list.find_first_of(L";,)", at);
            // An extension ended by ',' or ')' is part of the filter's title and is skipped, so
            // each listed type is counted once.
            if (list[end] != L';') continue;  // the filter's title
            const std::wstring ext = list.substr(at + 2, end - at - 2);
            std::wstring upper = ext;
            // The extension is upper-cased and given a non-ASCII stem, so the lookup must
            // lower-case it and must not depend on the stem.
            for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
            const std::wstring name = L"片段." + upper;
            EXPECT_EQ(getFileTypeInfo(name, FILE_TYPE_TEXT), ext + L"文件") << ext;
            EXPECT_EQ(getFileTypeInfo(name, FILE_TYPE_SMALL_ICON), kind.small) << ext;
            EXPECT_EQ(getFileTypeInfo(name, FILE_TYPE_LARGE_ICON), kind.large) << ext;
            ++seen;
        }
    }
    EXPECT_EQ(seen, 37) << "the player opens 16 music and 21 video types";
    // Near misses stay ordinary files.
    for (const wchar_t* name : {L"x.wavx", L"x.tsv", L"x.mp", L"x.a"})
        EXPECT_EQ(getFileTypeInfo(name, FILE_TYPE_TEXT), L"普通文件") << name;
}

TEST(FileTypeInfo, UnknownTypesGetTheDefaults)
{
    // Each name fails in its own way: the last extension "gz" is unknown, "README" has no dot,
    // "archive." has an empty extension, and "pdfx" only starts like a known type.
    for (const wchar_t* name : {L"report.tar.gz", L"README", L"archive.", L"x.pdfx"}) {
        EXPECT_EQ(getFileTypeInfo(name, FILE_TYPE_TEXT), L"普通文件") << name;
        EXPECT_EQ(getFileTypeInfo(name, FILE_TYPE_SMALL_ICON), L"png/file_icon_37.png") << name;
        EXPECT_EQ(getFileTypeInfo(name, FILE_TYPE_LARGE_ICON), L"png/file_icon_37.png") << name;
    }
}

TEST_F(NameCheckFixture, AcceptsOrdinaryNamesSilently)
{
    EXPECT_TRUE(isValidName(L"report.docx"));
    // 512 UTF-16 units is the most a name may have; 513 is refused below.
    EXPECT_TRUE(isValidName(std::wstring(512, L'a')));
    // 256 characters outside the BMP are 512 UTF-16 units.
    EXPECT_TRUE(isValidName(std::wstring(256, L'\U0001F600')));
    EXPECT_TRUE(g_helperToasts.empty());
}

TEST_F(NameCheckFixture, RefusesWithOneToastEach)
{
    // One message covers every forbidden character and is shared by four cases.
    const std::wstring forbidden = L"名称不能包含: \\ / : * ? \" < > |";
    struct Case {
        std::wstring name;
        std::wstring toast;
    } cases[] = {
        {L"", L"名称不能为空"},
        {std::wstring(513, L'a'), L"名称过长"},
        {std::wstring(257, L'\U0001F600'), L"名称过长"},  // 514 UTF-16 units
        {L"a/b|c", forbidden},
        {L"a\\b", forbidden},
        {L"what?", forbidden},
        {L"say \"hi\"", forbidden},
        {L".", L"名称不能为 . 或 .."},
        {L"..", L"名称不能为 . 或 .."},
    };
    for (const Case& c : cases) {
        g_helperToasts.clear();
        // "a/b|c" holds two forbidden characters yet still gets one toast: an invalid name gives
        // one message, not one per broken rule.
        EXPECT_FALSE(isValidName(c.name));
        // It is an ASSERT so a missing toast stops the test before index 0 is read.
        ASSERT_EQ(g_helperToasts.size(), 1u);
        EXPECT_EQ(g_helperToasts[0], c.toast);
    }
}
