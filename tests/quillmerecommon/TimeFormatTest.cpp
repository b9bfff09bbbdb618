/*
 * Checks date, log-time and duration texts under a fixed zone, so the expected strings hold on any
 * host.
 */
#include "quillmerecommon/TimeFormat.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/TempDir.h"

namespace {
struct Utc8 {
    // POSIX "CST-8" is eight hours east of UTC: 1700000000 is 22:13:20 UTC on the 14th, hence
    // 06:13:20 on the 15th.
    ScopedEnv tz{"TZ", "CST-8"};
    Utc8() { ::tzset(); }
    ~Utc8() { ::tzset(); }
};
}  // namespace

TEST(TimeFormat, LocalTimeTexts) {
    Utc8 zone;
    EXPECT_EQ(FormatDateTime(1700000000), L"2023-11-15 06:13:20");
    EXPECT_EQ(FormatDate(1700000000), L"2023-11-15");
    // Milliseconds are written unpadded: 7 gives ".7".
    EXPECT_EQ(FormatLogTime(1700000000, 7), L"2023-11-15 06:13:20.7");
    EXPECT_EQ(FormatLogTime(1700000000, 999), L"2023-11-15 06:13:20.999");
    // Times outside 32 bits keep their true date.
    EXPECT_EQ(FormatDate(-86400LL * 365), L"1969-01-01");
    EXPECT_EQ(FormatDateTime(4102444800LL), L"2100-01-01 08:00:00");
    EXPECT_EQ(FormatDate(8589934592LL), L"2242-03-16");
}

TEST(TimeFormat, LogTimeReadsMillisecondsOfTheClock) {
    Utc8 zone;
    std::wstring s = FormatLogTime(1700000000);
    ASSERT_EQ(s.rfind(L"2023-11-15 06:13:20.", 0), 0u);
    // The prefix is 20 characters long, so what follows is the millisecond field.
    int ms = std::stoi(s.substr(20));
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, 999);
}

TEST(TimeFormat, Durations) {
    struct Case { int32_t s; const wchar_t* text; };
    // Hours don't wrap at a day: 360000 seconds is 100 hours.
    const Case cases[] = {{0, L"00:00:00"}, {3725, L"01:02:05"}, {360000, L"100:00:00"}, {59, L"00:00:59"}};
    for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.s), c.text);
}
