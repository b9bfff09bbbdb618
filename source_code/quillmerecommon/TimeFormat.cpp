/*
 * Formats Unix seconds as local date and time texts and durations as hours:minutes:seconds, and
 * reads the current Unix time. Each time formatter converts through localParts and returns "" if
 * that fails, then widens the ASCII result.
 */
#include "quillmerecommon/TimeFormat.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

bool localParts(int64_t t, struct tm& out) {
    time_t tt = static_cast<time_t>(t);
    // Rejects a value that does not survive the cast to time_t, rather than format a truncated
    // time.
    if (static_cast<int64_t>(tt) != t) return false;
    return ::localtime_r(&tt, &out) != nullptr;
}

std::wstring widenAsciiTime(const char* s) {
    std::wstring w;
    // Widening byte by byte is enough because the formatted output here is digits and punctuation
    // only.
    for (; *s; ++s) w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*s)));
    return w;
}

}  // namespace

std::wstring FormatDateTime(int64_t t) {
    struct tm v {};
    if (!localParts(t, v)) return std::wstring();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", v.tm_year + 1900, v.tm_mon + 1,
                  v.tm_mday, v.tm_hour, v.tm_min, v.tm_sec);
    return widenAsciiTime(buf);
}

std::wstring FormatDate(int64_t t) {
    struct tm v {};
    if (!localParts(t, v)) return std::wstring();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.tm_year + 1900, v.tm_mon + 1, v.tm_mday);
    return widenAsciiTime(buf);
}

std::wstring FormatDuration(int32_t seconds) {
    char buf[64];
    // No local time is involved: 3725 gives "01:02:05" and 90000 gives "25:00:00".
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return widenAsciiTime(buf);
}

std::wstring FormatLogTime(int64_t t, int milliseconds) {
    struct tm v {};
    if (!localParts(t, v)) return std::wstring();
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%d", v.tm_year + 1900, v.tm_mon + 1,
                  v.tm_mday, v.tm_hour, v.tm_min, v.tm_sec, milliseconds);
    return widenAsciiTime(buf);
}

std::wstring FormatLogTime(int64_t t) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // The milliseconds come from the current clock, not from `t`, so they belong to `t` only when
    // `t` is the current second.
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000);
    return FormatLogTime(t, ms);
}

int64_t CurrentUnixTime() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
