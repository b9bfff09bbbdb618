#include "quillmerecommon/TextConvert.h"

#include <gtest/gtest.h>

TEST(TextConvert, Utf8AndWideRoundTrip) {
    const std::string utf8 = "abc 中文 é \xF0\x9F\x98\x80";  // includes a character above U+FFFF
    const std::wstring wide = Utf8ToWide(utf8);
    EXPECT_EQ(wide, std::wstring(L"abc 中文 é ") + static_cast<wchar_t>(0x1F600));
    EXPECT_EQ(WideToUtf8(wide), utf8);
    EXPECT_EQ(WStringToUtf8(wide), utf8);
    EXPECT_EQ(AnsiToWide(utf8), wide);  // the narrow code page is UTF-8
    EXPECT_EQ(WideToAnsi(wide), utf8);
    EXPECT_EQ(Utf16Length(wide), 11u);  // the emoji takes two UTF-16 units
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(WideToUtf8(L""), "");
}

TEST(TextConvert, StopAtEmbeddedNul) {
    EXPECT_EQ(WideToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
}

TEST(TextConvert, InvalidInputBecomesReplacementCharacter) {
    struct Case { std::string in; std::wstring out; };
    const Case cases[] = {
        {"a\xFF" "b", L"a\xFFFD" L"b"},
        {"\xC3", L"\xFFFD"},                       // cut sequence at the end
        {"\xC0\xAF", L"\xFFFD\xFFFD"},             // overlong '/'
        {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},   // an encoded surrogate
        {"\xE4\xB8" "x", L"\xFFFD" L"x"},          // cut in the middle
        {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
    std::wstring lone(1, static_cast<wchar_t>(0xD800));
    EXPECT_EQ(WideToUtf8(lone), "\xEF\xBF\xBD");
}

TEST(UrlEncode, MembersKeepTheirOwnCharacters) {
    EXPECT_EQ(UrlEncode(L"a b&c=d"), "a%20b&c=d");
    EXPECT_EQ(UrlEncodeComponent(L"a b&c=d"), "a%20b%26c%3Dd");
    EXPECT_EQ(UrlEncode(L"中/:"), "%E4%B8%AD/:");
    EXPECT_EQ(UrlEncodeComponent(L"中/:"), "%E4%B8%AD/:");
    EXPECT_EQ(UrlEncodeComponent(L"a,b?c"), "a,b%3Fc");
    EXPECT_EQ(UrlEncode(L"a,b?c~"), "a%2Cb?c~");
    EXPECT_EQ(UrlEncodeAnsi("中 x"), "%E4%B8%AD%20x");
    EXPECT_EQ(UrlEncode(L"100%+"), "100%25%2B");
}

TEST(UrlEncode, NullAndEmptyGiveEmpty) {
    EXPECT_EQ(UrlEncode(static_cast<const wchar_t*>(nullptr)), "");
    EXPECT_EQ(UrlEncodeComponent(static_cast<const wchar_t*>(nullptr)), "");
    EXPECT_EQ(UrlEncodeAnsi(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(UrlEncode(L""), "");
    EXPECT_EQ(UrlEncodeAnsi(std::string()), "");
}

TEST(UrlEncode, OutputIsCutAt4095Bytes) {
    EXPECT_EQ(UrlEncode(std::wstring(4094, L'a') + L" "), std::string(4094, 'a'));
    EXPECT_EQ(UrlEncode(std::wstring(5000, L'a')), std::string(4095, 'a'));
    EXPECT_EQ(UrlEncode(std::wstring(4092, L'a') + L" "), std::string(4092, 'a') + "%20");
    // An escape never gets split.
    std::string cut = UrlEncodeComponent(std::wstring(4093, L'a') + L"中");
    EXPECT_EQ(cut, std::string(4093, 'a'));
}

TEST(ReplaceAll, ChangesInPlaceAndResumesAfterInsertedText) {
    std::wstring t = L"\\\\\\\\";  // four backslashes
    std::wstring copy = ReplaceAll(t, L"\\\\", L"\\");
    EXPECT_EQ(t, L"\\\\");
    EXPECT_EQ(copy, t);
    ReplaceAll(t, L"\\\\", L"\\");
    EXPECT_EQ(t, L"\\");

    std::wstring grow = L"aXa";
    EXPECT_EQ(ReplaceAll(grow, L"a", L"aa"), L"aaXaa");  // no endless loop on growth
    std::wstring same = L"abc";
    EXPECT_EQ(ReplaceAll(same, L"", L"x"), L"abc");
    EXPECT_EQ(ReplaceAll(same, nullptr, L"x"), L"abc");
    EXPECT_EQ(ReplaceAll(same, L"b", nullptr), L"ac");
}

TEST(UnescapeUnicode, Cases) {
    struct Case { std::string in; std::wstring out; };
    const Case cases[] = {
        {"\\u4e2d.txt", L"中.txt"},
        {"\\U4E2D", L"中"},
        {"\\u0041", L"\\u0041"},            // ASCII escapes stay literal
        {"u4e2d", L"u4e2d"},                // no backslash
        {"\\u4e", L"\\u4e"},                // too short, value below 0x80
        {"\\u00e9x", L"éx"},
        {"\\uzzzz", L"\\uzzzz"},            // no digits
        {"\\u4e2dz", L"中z"},
        {"\xE9", L"\xE9"},                  // raw bytes widened one to one
        {"\\ud83d\\ude00!", std::wstring(1, static_cast<wchar_t>(0x1F600)) + L"!"},  // surrogate pair
        {"\\ud83dx", L"\xFFFD" L"x"},       // lone high surrogate
        {"\\ude00", L"\xFFFD"},             // lone low surrogate
        {"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(UnescapeUnicode(c.in), c.out) << c.in;
}

// A device's text reads the same whether the device escapes non-ASCII
// characters or sends them as UTF-8, or mixes both in one text.
TEST(DecodeDeviceText, EscapedAndRawUtf8GiveTheSameText) {
    const std::wstring grin(1, static_cast<wchar_t>(0x1F600));
    struct Case { std::string in; std::wstring out; };
    const Case cases[] = {
        {"\\u4e2d\\u6587.txt", L"中文.txt"},
        {"中文.txt", L"中文.txt"},
        {"中\\u6587.txt", L"中文.txt"},                   // both forms in one text
        {"caf\xC3\xA9 \\u00e9", L"café é"},
        {"\\ud83d\\ude00", grin},                         // an escaped UTF-16 pair: one character
        {"\xF0\x9F\x98\x80", grin},                         // the same as UTF-8
        {"\\ud83dx", L"\xFFFD" L"x"},                       // lone high surrogate
        {"\\ude00", L"\xFFFD"},                             // lone low surrogate
        {"\\ud83d\\u0041", L"\xFFFD" L"\\u0041"},          // a high surrogate before no low one
        {"\\u0041", L"\\u0041"},                            // ASCII escapes stay literal
        {"\\u4e2g", L"\\u4e2g"},                            // not four hexadecimal digits
        {"\\u4e", L"\\u4e"},
        {"a\\", L"a\\"},
        {"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeDeviceText(c.in), c.out) << c.in;
}

TEST(DecodeDeviceText, PathsHaveTheirBackslashesReduced) {
    EXPECT_EQ(DecodeDevicePath("D:\\\\\\u4e2d\\\\x"), L"D:\\中\\x");
    EXPECT_EQ(DecodeDevicePath("D:\\\\中文\\\\\\\\x"), L"D:\\中文\\x");
    EXPECT_EQ(DecodeDevicePath("D:\\users"), L"D:\\users");
}

TEST(ParseHttpHeaders, Lines) {
    auto h = ParseHttpHeaders("HTTP/1.1 302 Found\r\nLocation: /a/b\r\nX: 1: 2\r\n\r\n");
    EXPECT_EQ(h.size(), 2u);
    EXPECT_EQ(h["Location"], "/a/b");
    EXPECT_EQ(h["X"], "1: 2");

    auto last = ParseHttpHeaders("A: 1\r\nA: 2");
    EXPECT_EQ(last.size(), 1u);
    EXPECT_EQ(last["A"], "1");

    auto repeat = ParseHttpHeaders("A: 1\r\na: x\r\nA: 3\r\nNoColon\r\n");
    EXPECT_EQ(repeat["A"], "3");
    EXPECT_EQ(repeat["a"], "x");  // names are case-sensitive
    EXPECT_EQ(repeat.size(), 2u);
}
