/*
 * Tests findRegexMatches, which the HTTP client uses on headers and pages. In its patterns, braces
 * mark the captured part and matching ignores case. The output vector is replaced by each distinct
 * capture, compared without case and kept in order of first appearance. An empty pattern, an empty
 * text or a malformed pattern gives false.
 */
#include <gtest/gtest.h>

#include "net/WinHttpClient.h"

namespace {

TEST(FindRegexMatches, CapturesTheFirstGroupOncePerText) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"charset={[A-Za-z0-9\\-_]+}", L"Content-Type: text/html; CHARSET=utf-8\r\n", {L"utf-8"}},
        {L"Content-Length: {[0-9]+}", L"HTTP/1.1 200 OK\r\ncontent-length: 123\r\n", {L"123"}},
        // duplicates compared without case; order of first appearance
        {L"x={\\c+}", L"x=Ab x=cd x=AB x=ab", {L"Ab", L"cd"}},
        {L"a\\b{\\d+}", L"a 1 a\t22 a3", {L"1", L"22"}},
        {L"{end}\\n", L"end\r\nend\nEND\r", {L"end"}},
        {L"{<html>}", L"<HTML><body>", {L"<HTML>"}},
        {L"{nothing}", L"some text", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern, c.pattern + wcslen(c.pattern)));
        // Seeded with a stale entry, so every case also shows that the vector is replaced, not
        // appended to.
        std::vector<std::wstring> out{L"stale"};
        EXPECT_TRUE(findRegexMatches(c.pattern, c.text, out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(FindRegexMatches, EmptyOrInvalidInputIsFalse) {
    std::vector<std::wstring> out{L"stale"};
    EXPECT_FALSE(findRegexMatches(L"", L"text", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(findRegexMatches(L"{a}", L"", out));
    // An unclosed brace, an unclosed character class and a trailing backslash are each malformed.
    EXPECT_FALSE(findRegexMatches(L"{a", L"a", out));
    EXPECT_FALSE(findRegexMatches(L"{[a-}", L"a", out));
    EXPECT_FALSE(findRegexMatches(L"a\\", L"a", out));
}

}  // namespace
