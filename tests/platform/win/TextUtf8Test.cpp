#include "platform/win/TextUtf8.h"

#include <gtest/gtest.h>

using qm_platform::utf8ToWide;
using qm_platform::wideToUtf8;

// The checked forms say whether the text was clean; what they convert is
// what the plain forms give (malformed parts as U+FFFD).
TEST(TextUtf8, CheckedFormsReportMalformedInputAndStillReplaceIt)
{
    struct Case {
        const char* utf8;
        const wchar_t* wide;
        bool clean;
    };
    const Case cases[] = {
        {"d\xC3\xA9j\xC3\xA0 \xE4\xB8\xAD \xF0\x9F\x98\x80", L"d\u00e9j\u00e0 \u4e2d \U0001F600", true},
        {"", L"", true},
        {"\xC3", L"\xFFFD", false},                          // cut at the end
        {"\xE4\xB8" "x", L"\xFFFD" L"x", false},             // cut in the middle
        {"\xFF", L"\xFFFD", false},                          // never a lead byte
        {"\xC0\x80", L"\xFFFD\xFFFD", false},                // overlong NUL
        {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD", false},      // an encoded surrogate
        {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD", false},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        std::wstring wide = L"left over";
        EXPECT_EQ(utf8ToWide(c.utf8, wide), c.clean) << c.utf8;
        EXPECT_EQ(wide, c.wide) << c.utf8;
        EXPECT_EQ(utf8ToWide(std::string(c.utf8)), c.wide) << c.utf8;
        if (!c.clean) continue;
        std::string back = "left over";
        EXPECT_TRUE(wideToUtf8(c.wide, back));
        EXPECT_EQ(back, c.utf8);
    }

    const std::wstring outside[] = {std::wstring(1, static_cast<wchar_t>(0xD800)),
                                    std::wstring(L"a") + static_cast<wchar_t>(0x110000)};
    for (const std::wstring& w : outside) {
        std::string utf8;
        EXPECT_FALSE(wideToUtf8(w, utf8));
        EXPECT_NE(utf8.find("\xEF\xBF\xBD"), std::string::npos);
        EXPECT_EQ(utf8, wideToUtf8(w));
    }
}
